#!/usr/bin/env bash
# Removes what scripts/install-user.sh put under ~/.local, ~/.vst3 and ~/.lv2,
# exactly what its manifest lists: the files, the bundle links or copies,
# and the folders it created once they are empty. Files of others stay;
# running it again does nothing.
set -euo pipefail

user="${USER:-$(id -un)}"
manifest="$HOME/.local/share/tonvek/user-install.manifest"
if [ ! -f "$manifest" ]; then
    echo "Tonvek is not installed for $user (no $manifest)."
    exit 0
fi

# Deepest folders first (a child's path is longer than its parent's), so a
# parent is empty once its children are gone.
mapfile -t dirs < <(sed -n 's/^dir //p' "$manifest" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)

while read -r kind path; do
    case "$kind" in
        file) rm -f "$path" ;;
        link) if [ -L "$path" ]; then rm "$path"; fi ;;
        tree) rm -rf "$path" ;;
        dir) ;;
        *) echo "uninstall-user.sh: unknown manifest line '$kind $path'" >&2; exit 1 ;;
    esac
done < "$manifest"
rm "$manifest"

# A folder that still holds something of the user's stays.
for path in "${dirs[@]}"; do
    if [ -d "$path" ] && [ -z "$(ls -A "$path")" ]; then
        rmdir "$path"
    elif [ -d "$path" ]; then
        echo "Kept $path: it holds files that were not installed by Tonvek."
    fi
done

echo "Tonvek is uninstalled for $user."
