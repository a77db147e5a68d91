#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in the sanitizer tree and runs each one over a
# bounded number of inputs from a fixed seed, starting from the committed
# seeds in tests/fuzz/corpus/<target>/. Exits non-zero on a crash, a sanitizer
# report or a broken invariant; the failing input is kept in the build tree
# under fuzz-artifacts/.
#
#   scripts/fuzz.sh [runs]   runs per target; default: the table below
#   TONVEK_FUZZ_BUILD=DIR    build tree (default: build-asan in the repository,
#                            shared with scripts/test-sanitizers.sh)
set -euo pipefail
source "$(dirname "$0")/common.sh"

build="${TONVEK_FUZZ_BUILD:-$repo_root/build-asan}"
corpus="$repo_root/tests/fuzz/corpus"
dict="$repo_root/tests/fuzz/more.dict"

# target                        seeds  runs    max input bytes
targets=(
    "tonvek-state-fuzz            state  20000   32768"
    "tonvek-motionrec-import-fuzz more   20000   4096"
    "tonvek-typed-text-fuzz       text   100000  512"
)

CC=clang CXX=clang++ configure_tree "$build" \
    -DTONVEK_SANITIZE=address,undefined -DTONVEK_BUILD_FUZZERS=ON \
    -DTONVEK_BUILD_PLUGINS=OFF -DTONVEK_BUILD_BENCHMARKS=OFF
build_tree "$build" tonvek-fuzzers

export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run_target() {
    local target="$1" seeds="$2" runs="$3" max_len="$4"
    local extra=()
    if [ "$seeds" = more ]; then
        extra=(-dict="$dict")
    fi

    # New inputs go to a scratch folder; the committed seeds stay as they are.
    mkdir -p "$work/$seeds"
    local start=$SECONDS
    if ! "$build/tests/fuzz/$target" \
        -runs="$runs" -seed=1 -max_len="$max_len" -timeout=10 \
        -artifact_prefix="$artifacts/$target-" -print_final_stats=1 "${extra[@]}" \
        "$work/$seeds" "$corpus/$seeds" > "$work/$target.log" 2>&1; then
        tail -n 60 "$work/$target.log" >&2
        echo "fuzz: $target failed; the input is in $artifacts" >&2
        return 1
    fi
    echo "fuzz: $target: $runs runs from $(find "$corpus/$seeds" -type f | wc -l) seeds in $((SECONDS - start)) s"
}

# The targets run side by side (one per core is enough for all three).
pids=()
for row in "${targets[@]}"; do
    read -r target seeds runs max_len <<< "$row"
    run_target "$target" "$seeds" "${1:-$runs}" "$max_len" &
    pids+=($!)
done

status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
exit $status
