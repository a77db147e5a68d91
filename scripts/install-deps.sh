#!/usr/bin/env bash
# Installs the Debian 12 packages Tonvek needs to build, run and test.
# Idempotent: only packages that are missing are installed.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source
    librubberband-dev
    libasound2-dev libjack-jackd2-dev
    libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    lilv-utils jalv jackd2 xvfb xdotool
    clang libclang-rt-dev llvm clang-format
    fluidsynth fluid-soundfont-gm timgm6mb-soundfont aubio-tools python3 python3-numpy
    librsvg2-bin desktop-file-utils man-db dpkg-dev lintian file
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
