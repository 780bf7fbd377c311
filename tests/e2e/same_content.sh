#!/bin/bash
# Both builds generate the same content: noctil-render --content-hash of the Linux build and of
# the Windows build (under Wine) print the same line for every mesh slot and every texture
# recipe at each quality. Usage: same_content.sh LINUX_RENDER WINDOWS_RENDER_EXE [QUALITY]
# (no QUALITY: all three). Needs WINEPREFIX set up by the caller.
set -u
linux=$1
windows=$2
quality=(${3:+--quality "$3"})
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

env -u DISPLAY "$linux" --content-hash --quiet "${quality[@]}" >"$dir/linux.txt" ||
    fail "Linux noctil-render --content-hash exited $?"
wine "$windows" --content-hash --quiet "${quality[@]}" >"$dir/windows.crlf" ||
    fail "Windows noctil-render --content-hash exited $?"
tr -d '\r' <"$dir/windows.crlf" >"$dir/windows.txt"

meshes=$(grep -c '^mesh ' "$dir/linux.txt")
textures=$(grep -c '^texture ' "$dir/linux.txt")
[ "$meshes" = 39 ] || fail "$meshes mesh lines, expected 39"
want=48
[ -z "${3:-}" ] || want=16
[ "$textures" = "$want" ] || fail "$textures texture lines, expected $want"
if ! diff "$dir/linux.txt" "$dir/windows.txt" >"$dir/diff.txt"; then
    echo "content that differs between the builds (< Linux, > Windows):"
    cat "$dir/diff.txt"
    fail "the builds generate different content"
fi
echo "same content on both builds: $meshes mesh slots, $textures recipe images"
