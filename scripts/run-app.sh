#!/usr/bin/env bash
# Installs what is missing, builds Tonvek in Release and starts the standalone app.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$repo_root/scripts/install-deps.sh"
configure_tree "$repo_root/build"
build_tree "$repo_root/build" Tonvek_Standalone

exec "$repo_root/build/src/Tonvek_artefacts/Release/Standalone/Tonvek" "$@"
