#!/usr/bin/env bash
# The sanitizer stages of the test command, each timed:
#   1. build-asan (clang, AddressSanitizer + UndefinedBehaviorSanitizer, with
#      libFuzzer's coverage hooks): the whole unit suite, except the tests
#      that start the standalone app or host the bundles;
#   2. in the same tree, the VST3 and LV2 bundles hosted by JUCE's hosts
#      with their editor opened, resized and closed while audio runs, with
#      LeakSanitizer on (the rest of the host battery checks sound rather
#      than memory and stays in the Release run);
#   3. the libFuzzer targets in the same tree, a bounded number of runs each
#      from the committed seeds (scripts/fuzz.sh);
#   4. build-tsan (clang, ThreadSanitizer): the tests that run more than one
#      thread (detection and preview workers, capture ring growth, MotionRec
#      snapshots, the pitch engine's worker, the soak's host).
# Any sanitizer report stops the test that made it and fails the stage.
#
#   TONVEK_ASAN_BUILD=DIR, TONVEK_TSAN_BUILD=DIR   other build trees
set -euo pipefail
source "$(dirname "$0")/common.sh"

asan_tree="${TONVEK_ASAN_BUILD:-$repo_root/build-asan}"
tsan_tree="${TONVEK_TSAN_BUILD:-$repo_root/build-tsan}"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$repo_root/tests/sanitizers/tsan.supp"

# Tests that start the standalone app (label app) are left out: a real JACK
# server and the app's own device threads make them slow under ASan and they
# check behaviour the Release run already covers. Of the host tests (label
# hosts) only the editor hosting ones run here.
editor_hosting='^Formats/PluginEditorHosting\.'

# Tests that run threads of their own, the processor's detection workers or
# the pitch engine's worker.
threaded='^((DetectionThreads|DetectionRun|MotionRecThreads|PitchHqThreaded|ProcessorRealtime|Soak)\.|PitchMode\.RealtimeSmallBlocks)'

timings=()
stage() {
    local name="$1"; shift
    local start=$SECONDS
    "$@"
    timings+=("$name: $((SECONDS - start)) s")
    echo "sanitizers: $name done in $((SECONDS - start)) s"
}

sanitizer_tree() {
    local dir="$1" sanitizers="$2"; shift 2
    CC=clang CXX=clang++ configure_tree "$dir" -DTONVEK_SANITIZE="$sanitizers" \
        -DTONVEK_BUILD_BENCHMARKS=OFF "$@"
}

asan_build() {
    sanitizer_tree "$asan_tree" address,undefined -DTONVEK_BUILD_FUZZERS=ON -DTONVEK_BUILD_PLUGINS=ON
    build_tree "$asan_tree" tonvek-tests tonvek-fuzzers tonvek-host-tests
}

asan_tests() {
    ctest --test-dir "$asan_tree" --output-on-failure --parallel "$jobs" -LE 'app|hosts'
}

asan_editor_hosting() {
    LSAN_OPTIONS="suppressions=$repo_root/tests/sanitizers/lsan.supp" \
        ctest --test-dir "$asan_tree" --output-on-failure -R "$editor_hosting"
}

fuzz_runs() {
    TONVEK_FUZZ_BUILD="$asan_tree" "$repo_root/scripts/fuzz.sh"
}

tsan_build() {
    sanitizer_tree "$tsan_tree" thread -DTONVEK_BUILD_PLUGINS=OFF
    build_tree "$tsan_tree" tonvek-tests
}

tsan_tests() {
    ctest --test-dir "$tsan_tree" --output-on-failure --parallel "$jobs" -R "$threaded"
}

stage "ASan+UBSan build" asan_build
stage "ASan+UBSan unit suite" asan_tests
stage "ASan+UBSan hosted editor" asan_editor_hosting
stage "fuzz targets" fuzz_runs
stage "TSan build" tsan_build
stage "TSan threaded tests" tsan_tests

printf 'sanitizers: %s\n' "${timings[@]}"
