# CPack pre-build script: turns the installed tree into what Debian expects
# of a package. The licence is the machine-readable copyright file pointing
# at the system's GPL-3 text, the changelog is there, and manual pages and
# changelog are compressed without timestamps.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

set(share "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share")
set(doc "${share}/doc/tonvek")
if(NOT EXISTS "${doc}/README.md")
    message(FATAL_ERROR "${doc} holds no README.md: is the package installed elsewhere?")
endif()

function(tonvek_gzip source destination)
    execute_process(COMMAND gzip -9 -n -c "${source}" OUTPUT_FILE "${destination}" COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD "${destination}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

file(REMOVE "${doc}/LICENSE")
file(COPY_FILE "${CPACK_TONVEK_DEBIAN_DIR}/copyright" "${doc}/copyright")
file(CHMOD "${doc}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
tonvek_gzip("${CPACK_TONVEK_DEBIAN_DIR}/changelog" "${doc}/changelog.gz")

file(GLOB pages "${share}/man/man1/*.1")
foreach(page IN LISTS pages)
    tonvek_gzip("${page}" "${page}.gz")
    file(REMOVE "${page}")
endforeach()
