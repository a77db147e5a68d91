# Every dependency is a Debian package found on the system; nothing is downloaded.

find_package(JUCE 7.0.5 CONFIG REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET rubberband>=3)

if(TONVEK_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()

if(TONVEK_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
