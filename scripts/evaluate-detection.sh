#!/usr/bin/env bash
# Measures Detect key and the tempo estimate on the generated corpus and prints
# one accuracy table (also written to build/detection-eval/table.txt).
#
# usage: scripts/evaluate-detection.sh [--peers] [--sets notes,loops,tempo] [--blocks 64,512]
#   --peers  also runs aubio (yinfft pitch, beat tracker) and essentia.js (key
#            extractor, RhythmExtractor2013) on the same files; essentia.js is
#            installed from npm into build/peers the first time
# Builds tonvek-cli and the corpus first when they are missing.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=common.sh
source "$repo_root/scripts/common.sh"
build="$repo_root/build"

if [ ! -x "$build/tools/tonvek-cli" ]; then
    configure_tree "$build"
    nice -n 5 cmake --build "$build" --parallel 2 --target tonvek-cli
fi
"$repo_root/scripts/make-detection-corpus.sh" "$build/detection-corpus"
for a in "$@"; do
    if [ "$a" = "--peers" ]; then
        if [ ! -d "$build/peers/node_modules/essentia.js" ] && command -v npm >/dev/null; then
            npm install --prefix "$build/peers" --no-audit --no-fund --no-save essentia.js@0.1.3 >/dev/null \
                || echo "essentia.js not installed: its columns are left out" >&2
        fi
        export NODE_PATH="$build/peers/node_modules"
    fi
done
nice -n 10 python3 "$repo_root/scripts/detection_eval.py" "$build/tools/tonvek-cli" \
    "$build/detection-corpus" --out "$build/detection-eval" --jobs 2 "$@"
