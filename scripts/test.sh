#!/usr/bin/env bash
# Installs what is missing, checks the C++ formatting (scripts/check-format.sh;
# a difference stops here, before the build), builds everything (app, VST3,
# LV2, tool, tests, benchmarks) in Release and runs the whole test suite,
# then the sanitizer and fuzzing stages (scripts/test-sanitizers.sh).
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$repo_root/scripts/install-deps.sh"
"$repo_root/scripts/check-format.sh"

configure_tree "$repo_root/build"
build_tree "$repo_root/build"
ctest --test-dir "$repo_root/build" --output-on-failure --parallel "$jobs"

# The same suite under AddressSanitizer/UndefinedBehaviorSanitizer, the fuzz
# targets, and the threaded tests under ThreadSanitizer.
"$repo_root/scripts/test-sanitizers.sh"
