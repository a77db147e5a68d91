# CPack project config: adds to Depends the packages of the libraries the
# binaries open at run time. Each soname is looked up the way
# dpkg-shlibdeps does without symbols: the package that ships it for this
# architecture, and that package's shlibs entry for the library.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
    OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(runtime_depends)
foreach(soname IN LISTS CPACK_TONVEK_RUNTIME_SONAMES)
    if(NOT soname MATCHES "^(.+)\\.so\\.([0-9]+)$")
        message(FATAL_ERROR "${soname}: not a versioned soname")
    endif()
    set(library "${CMAKE_MATCH_1}")
    set(version "${CMAKE_MATCH_2}")

    execute_process(COMMAND dpkg-query -S "*/${multiarch}/${soname}"
        OUTPUT_VARIABLE owners RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed OR NOT owners MATCHES "^([^:, ]+)")
        message(FATAL_ERROR "${soname}: no installed package ships it; run scripts/install-deps.sh")
    endif()
    set(package "${CMAKE_MATCH_1}")

    execute_process(COMMAND dpkg-query --control-show "${package}" shlibs
        OUTPUT_VARIABLE shlibs COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "(^|\n)${library} ${version} ([^\n]+)" entry "${shlibs}")
    if(NOT entry)
        message(FATAL_ERROR "${soname}: ${package} has no shlibs entry for it")
    endif()
    list(APPEND runtime_depends "${CMAKE_MATCH_2}")
endforeach()

list(JOIN runtime_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
