# `cpack` in a build tree with the plug-ins makes tonvek_<version>_<arch>.deb:
# the tree of cmake/Install.cmake under /usr, its dependencies computed from
# the binaries, then finished the way Debian wants its packages
# (packaging/debian/*.cmake).

if(NOT TONVEK_BUILD_PLUGINS)
    return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonvek)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Quillfen Audio")
set(CPACK_PACKAGE_CONTACT "Quillfen Audio <support@quillfen.audio>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "frequency and pitch shifter with key detection")
set(CPACK_PACKAGE_DESCRIPTION
    "Tonvek moves the pitch of live audio two ways: a single-sideband frequency
shift that adds the same number of hertz to every partial, or a musical pitch
ratio around the detected key so that notes move by real intervals. It
detects the key of the input, turns a target note into a shift and records
knob moves on a musical timeline.
.
This package holds the standalone app (ALSA or JACK) with its menu entry,
the VST3 and LV2 plug-ins, and tonvek-cli for offline render, key detection
and tempo estimates.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installs into the staging folder through DESTDIR, so the prefix the
# install sees is /usr, the one the menu entry's path is made from.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX "${CPACK_PACKAGING_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillfen.audio")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# The libraries the binaries link, with versions, from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Libraries JUCE opens at run time instead of linking (its X11 symbol table
# and its JACK device), so dpkg-shlibdeps cannot see them; their dependency
# is computed from the same shlibs entries when cpack runs.
set(CPACK_TONVEK_RUNTIME_SONAMES
    libX11.so.6 libXext.so.6 libXcursor.so.1 libXinerama.so.1 libXrender.so.1 libXrandr.so.2
    libjack.so.0)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/packaging/debian/RuntimeDepends.cmake")

set(CPACK_TONVEK_DEBIAN_DIR "${PROJECT_SOURCE_DIR}/packaging/debian")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/debian/FinishTree.cmake")

include(CPack)
