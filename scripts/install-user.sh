#!/usr/bin/env bash
# Installs Tonvek for the current user, without root: the app, tonvek-cli,
# the menu entry, icons and manual pages under ~/.local (cmake --install
# --prefix ~/.local), and the plug-in bundles where hosts look for a user's
# plug-ins: ~/.vst3/Tonvek.vst3 and ~/.lv2/Tonvek.lv2, as links to the
# copies under ~/.local/lib (--copy: as copies, for hosts that do not follow
# links).
#
# Everything it creates is listed in ~/.local/share/tonvek/user-install.manifest,
# and scripts/uninstall-user.sh removes exactly that. Running it again
# changes nothing unless the build changed.
#
# usage: scripts/install-user.sh [--copy] [--no-build]
#   --no-build  install what the Release tree build/ holds, without
#               installing packages or building first
set -euo pipefail
source "$(dirname "$0")/common.sh"

copy_bundles=0
build=1
for arg in "$@"; do
    case "$arg" in
        --copy) copy_bundles=1 ;;
        --no-build) build=0 ;;
        -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "install-user.sh: unknown option '$arg' (see --help)" >&2; exit 2 ;;
    esac
done

user="${USER:-$(id -un)}"
build_dir="$repo_root/build"
prefix="$HOME/.local"
manifest="$prefix/share/tonvek/user-install.manifest"
bundles=("vst3:Tonvek.vst3" "lv2:Tonvek.lv2")

if [ "$build" -eq 1 ]; then
    "$repo_root/scripts/install-deps.sh"
    configure_tree "$build_dir"
    build_tree "$build_dir" Tonvek_Standalone Tonvek_VST3 Tonvek_LV2 tonvek-cli
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The manifest: "dir PATH" for every folder this script created, "file PATH"
# for installed files, "link PATH" or "tree PATH" for the bundles in the
# hosts' folders. Entries of earlier runs stay: their folders existed
# before those runs, not before this one.
entries="$work/entries"
if [ -f "$manifest" ]; then
    cp "$manifest" "$entries"
else
    : > "$entries"
fi

# Records each missing folder from $1 up to (not including) $HOME.
note_missing_dirs() {
    local dir="$1"
    while [ "$dir" != "$HOME" ] && [ "$dir" != "/" ] && [ ! -e "$dir" ]; do
        echo "dir $dir" >> "$entries"
        dir="$(dirname "$dir")"
    done
}

# What cmake --install puts under the prefix, learnt from a staging install,
# so the folders it will create are known before it creates them.
stage="$work/stage"
cmake --install "$build_dir" --prefix "$stage" > /dev/null
while IFS= read -r path; do
    note_missing_dirs "$(dirname "$prefix/$path")"
    echo "file $prefix/$path" >> "$entries"
done < <(cd "$stage" && find . -type f -printf '%P\n' | sort)
note_missing_dirs "$(dirname "$manifest")"

for bundle in "${bundles[@]}"; do
    format="${bundle%%:*}"
    name="${bundle#*:}"
    host_dir="$HOME/.$format"
    note_missing_dirs "$host_dir"
done

# cmake --install copies only files that differ, so a second run leaves the
# tree as it is.
cmake --install "$build_dir" --prefix "$prefix" > /dev/null

for bundle in "${bundles[@]}"; do
    format="${bundle%%:*}"
    name="${bundle#*:}"
    host_dir="$HOME/.$format"
    source_bundle="$prefix/lib/$format/$name"
    target="$host_dir/$name"
    mkdir -p "$host_dir"

    if [ "$copy_bundles" -eq 1 ]; then
        if [ -L "$target" ] && grep -qxF "link $target" "$entries"; then
            rm "$target"
        fi
        if [ -e "$target" ] && ! grep -qxF "tree $target" "$entries"; then
            echo "install-user.sh: $target exists and was not installed by this script; remove it first" >&2
            exit 1
        fi
        if [ ! -e "$target" ] || ! diff -rq "$source_bundle" "$target" > /dev/null; then
            rm -rf "$target"
            cp -a "$source_bundle" "$target"
        fi
        echo "tree $target" >> "$entries"
    else
        if [ -e "$target" ] && [ ! -L "$target" ] && grep -qxF "tree $target" "$entries"; then
            rm -rf "$target"
        fi
        if [ -e "$target" ] || [ -L "$target" ]; then
            if [ "$(readlink "$target")" != "$source_bundle" ]; then
                echo "install-user.sh: $target exists and was not installed by this script; remove it first" >&2
                exit 1
            fi
        else
            ln -s "$source_bundle" "$target"
        fi
        echo "link $target" >> "$entries"
    fi
done

# Written only when it changes, so a repeated run touches nothing.
awk '!seen[$0]++' "$entries" > "$work/manifest"
mkdir -p "$(dirname "$manifest")"
if ! cmp -s "$work/manifest" "$manifest"; then
    cp "$work/manifest" "$manifest"
fi

echo "Tonvek is installed for $user under $prefix, the plug-ins in ~/.vst3 and ~/.lv2."
case ":$PATH:" in
    *":$prefix/bin:"*) ;;
    *) echo "Add $prefix/bin to PATH (e.g. in ~/.profile) to start 'tonvek' and 'tonvek-cli' by name." ;;
esac
