# CPack pre-build script: turns the installed tree into what Debian expects
# of a package. The licence is the machine-readable copyright file pointing
# at the system's GPL-3 text, the changelog is there, and manual pages and
# changelog are compressed without timestamps.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

file(GLOB_RECURSE doc_files "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/tonvek/README.md")
list(LENGTH doc_files found)
if(NOT found EQUAL 1)
    message(FATAL_ERROR "no single share/doc/tonvek in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
get_filename_component(doc "${doc_files}" DIRECTORY)
get_filename_component(share "${doc}/../.." ABSOLUTE)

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
