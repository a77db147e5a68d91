#!/usr/bin/env bash
# Installs Tonvek the three ways a user can and checks each from the
# outside, with the Release tree build/ (scripts/test.sh builds it first):
#   1. cmake --install into a temporary prefix: every file where it belongs
#      and nothing else, a valid desktop entry, manual pages that render, the
#      installed tonvek-cli (--help, a short render) and app (headless);
#   2. the .deb from cpack: lintian without errors, dpkg -i, the installed
#      files run, lv2ls lists the plug-in, dpkg -r leaves nothing behind;
#   3. scripts/install-user.sh and uninstall-user.sh with HOME in a temporary
#      folder: twice in a row changes nothing, the uninstall restores the
#      folder as it was.
set -euo pipefail
source "$(dirname "$0")/common.sh"

build_dir="$repo_root/build"
version="$(sed -n 's/^project(Tonvek VERSION \([0-9.]*\).*/\1/p' "$repo_root/CMakeLists.txt")"
lv2_uri="https://quillfen.audio/plugins/tonvek"
icon_sizes=(16 24 32 48 64 128 256 512)

work="$(mktemp -d "${TMPDIR:-/tmp}/tonvek-install.XXXXXX")"
package_installed=0
sudo_cmd=()

app_pid=''

cleanup() {
    if [ -n "$app_pid" ]; then
        kill -KILL "$app_pid" 2> /dev/null || true
    fi
    if [ "$package_installed" -eq 1 ]; then
        "${sudo_cmd[@]}" dpkg --purge tonvek > /dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# With a trap set, a signal waits for the running command (dpkg holds its
# lock until it ends), then exits through cleanup, which purges the package.
trap 'exit 130' INT
trap 'exit 143' TERM HUP

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
stage() { echo "== $*"; }

# Nothing to build when scripts/test.sh has just built everything.
build_tree "$build_dir" Tonvek_Standalone Tonvek_VST3 Tonvek_LV2 tonvek-cli > /dev/null

# A mono 16-bit WAV of 22000 samples: a 441 Hz square wave at 44.1 kHz.
input="$work/in.wav"
{
    printf 'RIFF\x04\xac\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00'
    printf 'data\xe0\xab\x00\x00'
    high="$(printf '\x40\x1f%.0s' {1..50})"
    low="$(printf '\xc0\xe0%.0s' {1..50})"
    for _ in $(seq 220); do printf '%s%s' "$high" "$low"; done
} > "$input"

# check_cli BIN: --help, and a render that writes the input's 22000 samples
# back as mono 32-bit float at 44.1 kHz.
float_wav_header='66 6d 74 20 10 00 00 00 03 00 01 00 44 ac 00 00 10 b1 02 00 04 00 20 00'
float_wav_data='64 61 74 61 c0 57 01 00'
check_cli() {
    local cli="$1" out="$work/out-$RANDOM.wav" status=0 header
    if ! "$cli" --help | grep -q '^usage: tonvek-cli COMMAND'; then
        fail "$cli --help"
    fi
    "$cli" render "$input" "$out" --shift 100 > /dev/null 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        fail "$cli render exited with $status"
        return
    fi
    header="$(head -c 200 "$out" | od -A n -t x1 -v | tr -s ' \n' ' ')"
    if [[ "$header" != *"$float_wav_header"* || "$header" != *"$float_wav_data"* ]]; then
        fail "$cli render wrote an unexpected WAV header:$header"
    fi
}

# check_app BIN: runs headless (no display) for three seconds, quits on
# SIGTERM with status 0 and leaves its settings, as a user's session would.
check_app() {
    local app="$1" home
    home="$(mktemp -d "$work/home.XXXXXX")"
    HOME="$home" DISPLAY='' WAYLAND_DISPLAY='' "$app" > "$home/app.log" 2>&1 &
    local pid=$!
    app_pid=$pid
    sleep 3
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" || true
        app_pid=''
        fail "$app stopped before it was asked to: $(tail -5 "$home/app.log")"
        return
    fi
    kill -TERM "$pid"
    for _ in $(seq 150); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid"
        fail "$app did not quit within 15 s of SIGTERM"
    fi
    local status=0
    wait "$pid" || status=$?
    app_pid=''
    [ "$status" -eq 0 ] || fail "$app exited with $status after SIGTERM: $(tail -5 "$home/app.log")"
    grep -q 'filterState' "$home/.config/Quillfen Audio/Tonvek/Tonvek.settings" 2>/dev/null \
        || fail "$app saved no state on quit"
}

# check_man PAGE: renders without a groff warning.
check_man() {
    local page="$1" warnings
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)" || fail "man -l $page"
    [ -z "$warnings" ] || fail "man -l $page: $warnings"
}

# ---------------------------------------------------------------------------
stage "cmake --install into a temporary prefix"
prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" --strip > /dev/null

expected=(
    bin/tonvek bin/tonvek-cli
    share/applications/tonvek.desktop
    share/man/man1/tonvek.1 share/man/man1/tonvek-cli.1
    share/icons/hicolor/scalable/apps/tonvek.svg
    lib/vst3/Tonvek.vst3/Contents/x86_64-linux/Tonvek.so
    lib/lv2/Tonvek.lv2/manifest.ttl lib/lv2/Tonvek.lv2/dsp.ttl lib/lv2/Tonvek.lv2/ui.ttl
    lib/lv2/Tonvek.lv2/libTonvek.so
    share/doc/tonvek/LICENSE share/doc/tonvek/README.md
)
for size in "${icon_sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/tonvek.png"); done
if ! diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . ! -type d -printf '%P\n' | sort); then
    fail "the installed tree differs from the expected one (< expected, > installed)"
fi

for size in "${icon_sizes[@]}"; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/tonvek.png"
    file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
done

desktop="$prefix/share/applications/tonvek.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
grep -qx 'Categories=AudioVideo;Audio;' "$desktop" || fail "desktop entry category"
[ "$(sed -n 's/^Exec=//p' "$desktop")" = "$prefix/bin/tonvek" ] || fail "the desktop entry does not start $prefix/bin/tonvek"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "$desktop").svg" ] || fail "the desktop entry's Icon is not installed"

for page in "$prefix"/share/man/man1/*.1; do check_man "$page"; done
# Every option the tool names in its help is in its manual page.
page_text="$(MANWIDTH=200 man -l "$prefix/share/man/man1/tonvek-cli.1" 2>/dev/null)"
for command in render detect tempo; do
    for option in $("$prefix/bin/tonvek-cli" "$command" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
        grep -qF -- "$option" <<< "$page_text" || fail "tonvek-cli.1 lacks $option of $command"
    done
done

for program in "$prefix/bin/tonvek" "$prefix/bin/tonvek-cli" "$prefix"/lib/*/Tonvek.*/*.so "$prefix"/lib/vst3/Tonvek.vst3/Contents/*/*.so; do
    if readelf -d "$program" | grep -qE 'RPATH|RUNPATH'; then fail "$program carries a run path"; fi
    if file -b "$program" | grep -q 'not stripped'; then fail "$program is not stripped"; fi
done

check_cli "$prefix/bin/tonvek-cli"
check_app "$prefix/bin/tonvek"

# ---------------------------------------------------------------------------
stage "Debian package"
arch="$(dpkg --print-architecture)"
deb="$work/deb/tonvek_${version}_${arch}.deb"
cpack -G DEB -B "$work/deb" --config "$build_dir/CPackConfig.cmake" > "$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack"; }

if [ -f "$deb" ]; then
    outside="$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -vE '^\./(usr/.*)?$' || true)"
    [ -z "$outside" ] || fail "files outside /usr: $outside"
    depends="$(dpkg-deb -f "$deb" Depends)"
    for library in librubberband2 libasound2 libjack-jackd2-0 libfreetype6 libx11-6; do
        grep -q "\\b$library\\b" <<< "$depends" || fail "Depends lacks $library: $depends"
    done
    [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"

    lintian --no-tag-display-limit "$deb" > "$work/lintian.txt" 2> /dev/null || true
    grep '^E:' "$work/lintian.txt" >&2 && fail "lintian reports errors"
    grep '^W:' "$work/lintian.txt" || true
else
    fail "cpack made no $deb"
fi

if [ "$(id -u)" -ne 0 ]; then
    if sudo -n true 2>/dev/null; then sudo_cmd=(sudo -n); fi
fi
if [ ! -f "$deb" ]; then
    :
elif [ "$(id -u)" -ne 0 ] && [ ${#sudo_cmd[@]} -eq 0 ]; then
    echo "Left out dpkg -i: neither root nor password-less sudo."
elif dpkg-query -W -f='${Status}' tonvek 2>/dev/null | grep -q 'installed'; then
    echo "Left out dpkg -i: a tonvek package is already installed here."
else
    # Which of the package's paths exist before, to find what it leaves behind.
    dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }' | sed 's|/$||' | grep -v '^$' > "$work/paths"
    while read -r path; do
        if [ -e "$path" ]; then echo "$path"; fi
    done < "$work/paths" > "$work/before"
    lv2_home="$(mktemp -d "$work/lv2home.XXXXXX")"
    lv2_listed() { HOME="$lv2_home" env -u LV2_PATH lv2ls | grep -qxF "$lv2_uri"; }
    if lv2_listed; then fail "lv2ls lists $lv2_uri before the package is installed"; fi

    package_installed=1
    if "${sudo_cmd[@]}" dpkg -i "$deb" > "$work/dpkg.log" 2>&1; then
        desktop-file-validate /usr/share/applications/tonvek.desktop || fail "desktop-file-validate on the package's entry"
        grep -qx 'Exec=/usr/bin/tonvek' /usr/share/applications/tonvek.desktop || fail "the package's desktop entry does not start /usr/bin/tonvek"
        check_cli /usr/bin/tonvek-cli
        check_app /usr/bin/tonvek
        lv2_listed || fail "lv2ls does not list $lv2_uri"
        [ -f /usr/lib/vst3/Tonvek.vst3/Contents/x86_64-linux/Tonvek.so ] || fail "no VST3 bundle in /usr/lib/vst3"
    else
        cat "$work/dpkg.log" >&2
        fail "dpkg -i $deb"
    fi

    "${sudo_cmd[@]}" dpkg -r tonvek > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -r tonvek"; }
    if dpkg-query -W -f='${Status}' tonvek 2>/dev/null | grep -qv 'not-installed'; then
        fail "tonvek is still known to dpkg: $(dpkg-query -W -f='${Status}' tonvek)"
        "${sudo_cmd[@]}" dpkg --purge tonvek > /dev/null 2>&1 || true
    fi
    package_installed=0
    while read -r path; do
        if [ -e "$path" ]; then echo "$path"; fi
    done < "$work/paths" > "$work/after"
    diff "$work/before" "$work/after" > /dev/null || fail "dpkg -r left behind: $(comm -13 "$work/before" "$work/after" | tr '\n' ' ')"
    if lv2_listed; then fail "lv2ls still lists $lv2_uri after dpkg -r"; fi
fi

# ---------------------------------------------------------------------------
stage "per-user install"
user_home="$work/user-home"
# Things of the user's own that the scripts must leave alone.
mkdir -p "$user_home/.local/bin" "$user_home/.lv2/Other.lv2"
echo 'echo mine' > "$user_home/.local/bin/mine"
echo '# another plug-in' > "$user_home/.lv2/Other.lv2/manifest.ttl"

# Every path with its kind, link target and, for files, size and time:
# folder times change with their entries, so those are left out.
snapshot() { (cd "$user_home" && find . \( -type d -printf '%p d\n' \) -o -printf '%p %y %l %s %T@\n' | sort); }
snapshot > "$work/user-before"

HOME="$user_home" "$repo_root/scripts/install-user.sh" --no-build > /dev/null || fail "install-user.sh"
snapshot > "$work/user-once"
HOME="$user_home" "$repo_root/scripts/install-user.sh" --no-build > /dev/null || fail "install-user.sh, second run"
snapshot > "$work/user-twice"
diff "$work/user-once" "$work/user-twice" || fail "a second install-user.sh changed the files above"

for link in .vst3/Tonvek.vst3 .lv2/Tonvek.lv2; do
    if [ ! -L "$user_home/$link" ] || [ ! -d "$user_home/$link/" ]; then fail "\$HOME/$link is not a link to the bundle"; fi
done
HOME="$user_home" env -u LV2_PATH lv2ls | grep -qxF "$lv2_uri" || fail "lv2ls does not find the user's ~/.lv2 bundle"
grep -qx "Exec=$user_home/.local/bin/tonvek" "$user_home/.local/share/applications/tonvek.desktop" \
    || fail "the user's desktop entry does not start \$HOME/.local/bin/tonvek"
check_cli "$user_home/.local/bin/tonvek-cli"

HOME="$user_home" "$repo_root/scripts/uninstall-user.sh" > /dev/null || fail "uninstall-user.sh"
snapshot > "$work/user-after"
diff "$work/user-before" "$work/user-after" || fail "uninstall-user.sh did not restore the folder (< before, > after)"
HOME="$user_home" "$repo_root/scripts/uninstall-user.sh" > /dev/null || fail "uninstall-user.sh, second run"

# The same with copied bundles.
HOME="$user_home" "$repo_root/scripts/install-user.sh" --no-build --copy > /dev/null || fail "install-user.sh --copy"
if [ ! -d "$user_home/.vst3/Tonvek.vst3" ] || [ -L "$user_home/.vst3/Tonvek.vst3" ]; then fail "--copy made no copy in \$HOME/.vst3"; fi
HOME="$user_home" "$repo_root/scripts/uninstall-user.sh" > /dev/null || fail "uninstall-user.sh after --copy"
snapshot > "$work/user-after"
diff "$work/user-before" "$work/user-after" || fail "uninstall-user.sh after --copy did not restore the folder"

if [ "$failures" -ne 0 ]; then
    echo "test-install.sh: $failures check(s) failed" >&2
    exit 1
fi
echo "test-install.sh: all install checks passed"
