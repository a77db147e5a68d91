# Shared by the scripts: configure and build one CMake tree.
# shellcheck shell=bash

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

# Build trees under different folders can share compiled objects.
export CCACHE_BASEDIR="$repo_root"
export CCACHE_NOHASHDIR=1

# configure_tree DIR [cmake args...]
configure_tree() {
    local dir="$1"; shift
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$repo_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" >/dev/null
}

# build_tree DIR [targets...]
build_tree() {
    local dir="$1"; shift
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$dir" --parallel "$jobs" "${targets[@]}"
}
