#!/usr/bin/env bash
# Installs what is missing, checks the C++ formatting (scripts/check-format.sh;
# a difference stops here, before the build), builds everything (app, VST3,
# LV2, tool, tests, benchmarks) in Release and runs the whole test suite,
# the install checks (scripts/test-install.sh), then the sanitizer and
# fuzzing stages (scripts/test-sanitizers.sh).
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$repo_root/scripts/install-deps.sh"
"$repo_root/scripts/check-format.sh"

configure_tree "$repo_root/build"
build_tree "$repo_root/build"
ctest --test-dir "$repo_root/build" --output-on-failure --parallel "$jobs"

# Install, package and per-user install from the same Release tree.
"$repo_root/scripts/test-install.sh"

# The same suite under AddressSanitizer/UndefinedBehaviorSanitizer, the fuzz
# targets, and the threaded tests under ThreadSanitizer.
"$repo_root/scripts/test-sanitizers.sh"
