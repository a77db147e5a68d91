# TONVEK_SANITIZE=address,undefined or thread builds everything with those
# sanitizers (a separate build tree; used by the test script).
#
# TONVEK_BUILD_FUZZERS (clang only) adds the libFuzzer targets of tests/fuzz
# to such a tree: every object also gets libFuzzer's coverage hooks
# (-fsanitize=fuzzer-no-link), so the unit tests and the fuzz targets share
# one build of the code.

set(TONVEK_SANITIZE "" CACHE STRING "Comma-separated sanitizers (address,undefined | thread)")
option(TONVEK_BUILD_FUZZERS "Build the libFuzzer targets (clang, with TONVEK_SANITIZE=address,undefined)" OFF)

if(TONVEK_SANITIZE)
    set(_tonvek_san_flags -fsanitize=${TONVEK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_compile_options(${_tonvek_san_flags})
    add_link_options(-fsanitize=${TONVEK_SANITIZE})

    # Line tables only: a report names file and line, at little build cost.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_compile_options(-gline-tables-only)
    else()
        add_compile_options(-g1)
    endif()
endif()

if(TONVEK_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TONVEK_BUILD_FUZZERS needs clang: configure with CC=clang CXX=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
