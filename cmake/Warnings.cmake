# Warnings for our own code only: JUCE's module sources are compiled into the
# shared-code library too, so the flags go on our source files, not the target.

set(TONVEK_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align -Wnull-dereference
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough -Werror
    # JUCE's module headers are third-party: treat them as system headers so
    # the flags above judge our code only.
    -isystem ${JUCE_MODULES_DIR})

# clang's -Wdouble-promotion also flags exact float-to-double conversions in
# assignments and calls, which gcc does not; the clang (sanitizer) trees
# leave it to the gcc build so that both judge the same code alike.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND TONVEK_WARNING_FLAGS -Wno-double-promotion)
endif()

# Test and benchmark code does deliberate double arithmetic on float
# signals; the promotion and sign warnings there are noise.
set(TONVEK_TEST_WARNING_FLAGS ${TONVEK_WARNING_FLAGS})
list(REMOVE_ITEM TONVEK_TEST_WARNING_FLAGS -Wdouble-promotion -Wsign-conversion)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND TONVEK_TEST_WARNING_FLAGS -Wno-sign-conversion) # clang's -Wconversion implies it
endif()

# Applies the warning flags to the given source files.
function(tonvek_warn_sources)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${TONVEK_WARNING_FLAGS}")
endfunction()

# Applies the warning flags to every source of a target that only holds our code.
function(tonvek_warn_target target)
    target_compile_options(${target} PRIVATE ${TONVEK_WARNING_FLAGS})
endfunction()

function(tonvek_warn_test_target target)
    target_compile_options(${target} PRIVATE ${TONVEK_TEST_WARNING_FLAGS})
endfunction()
