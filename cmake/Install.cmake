# `cmake --install build [--prefix P]` lays Tonvek out under the standard
# paths of P, the way desktops and hosts look for it: the app as bin/tonvek
# with its menu entry and icons, tonvek-cli with its manual page, the VST3
# and LV2 bundles in the folders hosts search, and the documents. The Debian
# package (cmake/Packaging.cmake) is this same tree under /usr.

include(GNUInstallDirs)

# Lower case like the commands, whatever the project is called.
set(TONVEK_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/tonvek")
set(TONVEK_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")

install(TARGETS tonvek-cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/docs/tonvek-cli.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${TONVEK_INSTALL_DOCDIR}")

# Sanitizer trees build neither the app nor the bundles; they install the tool only.
if(NOT TONVEK_BUILD_PLUGINS)
    return()
endif()

# The app's binary is called Tonvek in the build tree; on PATH it is
# lower case like every other command.
install(PROGRAMS "$<TARGET_FILE:Tonvek_Standalone>" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME tonvek)
install(FILES "${PROJECT_SOURCE_DIR}/docs/tonvek.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# Hosts search <prefix>/lib/vst3 and <prefix>/lib/lv2, never the
# multiarch library folder, so these stay "lib" on every distribution.
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Tonvek_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Tonvek_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)

# The icon: the SVG for desktops that scale, and the PNG sizes the others ask
# for, drawn from it at build time so the two never differ.
set(TONVEK_ICON_SVG "${TONVEK_PACKAGING_DIR}/icons/tonvek.svg")
set(TONVEK_ICON_SIZES 16 24 32 48 64 128 256 512)
set(TONVEK_ICON_DIR "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor")
install(FILES "${TONVEK_ICON_SVG}" DESTINATION "${TONVEK_ICON_DIR}/scalable/apps")

find_program(TONVEK_RSVG_CONVERT rsvg-convert)
if(TONVEK_RSVG_CONVERT)
    set(icon_pngs)
    foreach(size IN LISTS TONVEK_ICON_SIZES)
        set(png "${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}/tonvek.png")
        add_custom_command(OUTPUT "${png}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}"
            COMMAND "${TONVEK_RSVG_CONVERT}" --width ${size} --height ${size} --output "${png}" "${TONVEK_ICON_SVG}"
            DEPENDS "${TONVEK_ICON_SVG}"
            COMMENT "Drawing the ${size}x${size} icon"
            VERBATIM)
        list(APPEND icon_pngs "${png}")
        install(FILES "${png}" DESTINATION "${TONVEK_ICON_DIR}/${size}x${size}/apps")
    endforeach()
    add_custom_target(tonvek-icons ALL DEPENDS ${icon_pngs})
    # Building the app is enough to install it.
    add_dependencies(Tonvek_Standalone tonvek-icons)
else()
    message(WARNING "rsvg-convert (Debian package librsvg2-bin) not found: only the scalable icon is installed")
endif()

install(CODE "set(TONVEK_DESKTOP_IN \"${TONVEK_PACKAGING_DIR}/tonvek.desktop.in\")
set(TONVEK_APPLICATIONS_DIR \"${CMAKE_INSTALL_DATAROOTDIR}/applications\")
set(TONVEK_STRIP \"${CMAKE_STRIP}\")
set(TONVEK_PROGRAMS \"${CMAKE_INSTALL_BINDIR}/tonvek;${CMAKE_INSTALL_BINDIR}/tonvek-cli\")")

# The menu entry starts the app by its full path: a per-user prefix is often
# not on the PATH a desktop session starts programs with. Written only when
# it differs, like every other installed file.
install(CODE [[
    set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TONVEK_APPLICATIONS_DIR}/tonvek.desktop")
    list(GET TONVEK_PROGRAMS 0 app)
    set(TONVEK_EXEC "${CMAKE_INSTALL_PREFIX}/${app}")
    if(TONVEK_EXEC MATCHES " ")
        set(TONVEK_EXEC "\"${TONVEK_EXEC}\"")
    endif()
    message(STATUS "Installing: ${entry}")
    configure_file("${TONVEK_DESKTOP_IN}" "${entry}" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
]])

# install(PROGRAMS) and install(DIRECTORY) are not stripped by --strip (nor
# by CPack); strip the programs and the plug-in libraries the way Debian
# does, without the compiler's notes either.
install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP AND TONVEK_STRIP)
        set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
        file(GLOB_RECURSE libraries "${root}/lib/vst3/Tonvek.vst3/*.so" "${root}/lib/lv2/Tonvek.lv2/*.so")
        foreach(file IN LISTS libraries)
            execute_process(COMMAND "${TONVEK_STRIP}" --remove-section=.comment --remove-section=.note
                                    --strip-unneeded "${file}" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
        foreach(program IN LISTS TONVEK_PROGRAMS)
            execute_process(COMMAND "${TONVEK_STRIP}" --remove-section=.comment --remove-section=.note
                                    "${root}/${program}" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
]])
