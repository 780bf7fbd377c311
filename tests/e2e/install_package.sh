#!/bin/bash
# `cmake --install` puts the programs and their man pages under a prefix, and the .deb that
# CPack makes unpacks into a scratch root whose noctil-render runs: --version and a frame.
#   install_package.sh BUILD_DIR
set -u
build=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$dir/prefix" >"$dir/install.log" 2>&1 ||
    fail "cmake --install: $(tail -5 "$dir/install.log")"
for program in noctil noctil-render noctil-patchc noctil-songc; do
    [ -x "$dir/prefix/bin/$program" ] || fail "bin/$program not installed"
done
for page in "$build"/man/*.1; do
    name=$(basename "$page")
    [ -f "$dir/prefix/share/man/man1/$name" ] || fail "man page $name not installed"
    grep -q '^\.SH OPTIONS' "$page" || fail "$name has no options"
done
[ -f "$dir/prefix/share/man/man1/noctil-render.1" ] || fail "no man page of noctil-render"
grep -q 'content\\-hash' "$dir/prefix/share/man/man1/noctil-render.1" || fail "man page lacks the options"

(cd "$build" && cpack -G DEB -B "$dir/package" >"$dir/cpack.log" 2>&1) || fail "cpack: $(tail -5 "$dir/cpack.log")"
deb=$(ls "$dir"/package/noctil_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no .deb made"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libsdl2-2.0-0 libgtk-3-0 libpng16-16 libgl1 libegl1 libgl1-mesa-dri; do
    grep -q "\b$dep\b" <<<"$depends" || fail "the .deb does not depend on $dep: $depends"
done
dpkg -x "$deb" "$dir/root" || fail "dpkg -x"
render="$dir/root/usr/bin/noctil-render"
"$render" --version | grep -qE '^noctil-render [0-9]+\.[0-9]+' || fail "--version: $("$render" --version)"
env -u DISPLAY "$render" --size 160x90 --quality low --at 1000 --out "$dir/frame.png" --quiet ||
    fail "the packaged noctil-render exited $?"
size=$(identify -format '%wx%h' "$dir/frame.png") || fail "frame unreadable"
[ "$size" = 160x90 ] || fail "frame is $size"
echo "install and package checks passed ($(basename "$deb"), $(stat -c %s "$deb") bytes)"
