#!/bin/bash
# noctil-render writes PNG frames of the requested window size headless, with the frame's time
# and index in the name, and rejects bad options with exit code 2.
set -u
render=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

env -u DISPLAY "$render" --size 320x180 --quality low --at 0,1000 --out "$dir/f_%d_%n.png" ||
    fail "render exited $?"
for f in f_0_0.png f_1000_1.png; do
    [ -f "$dir/$f" ] || fail "$f missing"
    size=$(identify -format '%wx%h' "$dir/$f") || fail "$f unreadable"
    [ "$size" = 320x180 ] || fail "$f is $size"
done

env -u DISPLAY "$render" --size 160x90 --window 200x150 --quality low --from 0 --to 40 --fps 50 \
    --out "$dir/s_%n.png" || fail "sequence exited $?"
n=$(ls "$dir"/s_*.png | wc -l)
[ "$n" = 3 ] || fail "sequence wrote $n frames, expected 3"
size=$(identify -format '%wx%h' "$dir/s_0.png")
[ "$size" = 200x150 ] || fail "window-sized frame is $size"

"$render" --size 320 --at 0 >/dev/null 2>&1
[ $? = 2 ] || fail "bad option did not exit 2"
"$render" --help | grep -q -- '--size WxH' || fail "usage lacks --size"
echo "noctil-render PNG checks passed"
