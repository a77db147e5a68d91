# tonvek_discover_tests(TARGET FILTER gtest-filter LABELS l1 [l2 ...] TIMEOUT s
#                       [SERIAL] [other gtest_discover_tests options])
#
# Registers the GoogleTest cases of TARGET that match FILTER with CTest and
# gives each of them all of LABELS, so that `ctest -L quick` (or hosts, app,
# slow) picks a suite by label. gtest_discover_tests flattens a list given in
# PROPERTIES, so a test could get only one label that way; the labels are
# set instead by a small script CTest reads after the discovered tests,
# from the list of names the discovery leaves behind. SERIAL runs each of the
# tests alone (RUN_SERIAL): tests that listen to real-time audio through a
# jackd without real-time scheduling lose periods when other tests load the
# cores.

include(GoogleTest)

function(tonvek_discover_tests target)
    cmake_parse_arguments(ARG "SERIAL" "FILTER;TIMEOUT" "LABELS" ${ARGN})
    list(JOIN ARG_LABELS "_" label_tag)
    set(list_var "${target}_${label_tag}_tests")
    string(MAKE_C_IDENTIFIER "${list_var}" list_var)

    gtest_discover_tests(${target}
        TEST_FILTER "${ARG_FILTER}"
        TEST_LIST ${list_var}
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT}
        ${ARG_UNPARSED_ARGUMENTS})

    set(script "${CMAKE_CURRENT_BINARY_DIR}/${list_var}_labels.cmake")
    set(serial FALSE)
    if(ARG_SERIAL)
        set(serial TRUE)
    endif()
    file(WRITE "${script}"
        "foreach(t IN LISTS ${list_var})\n"
        "    set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${ARG_LABELS}\" RUN_SERIAL ${serial})\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
