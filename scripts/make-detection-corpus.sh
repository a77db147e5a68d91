#!/usr/bin/env bash
# Generates the labelled detection corpus into the build tree (never committed):
# MIDI written by scripts/detection_corpus.py, rendered with fluidsynth and the
# FluidR3 and TimGM6mb General MIDI sound fonts at 44.1, 48 and 96 kHz.
#
# usage: scripts/make-detection-corpus.sh [OUT] [--slice] [--rates 44100,48000]
#   OUT defaults to build/detection-corpus; a finished corpus is left alone
#   unless --force is given.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$repo_root/build/detection-corpus"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    out="$1"; shift
fi
force=0
args=()
for a in "$@"; do
    if [ "$a" = "--force" ]; then force=1; else args+=("$a"); fi
done

if [ $force -eq 0 ] && [ -f "$out/.complete" ]; then
    exit 0
fi
for tool in fluidsynth /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out"
nice -n 10 /usr/bin/python3 "$repo_root/scripts/detection_corpus.py" "$out" "${args[@]}"
touch "$out/.complete"
