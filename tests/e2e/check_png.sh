#!/bin/bash
# noctil-render writes PNG frames of the requested window size headless, with the frame's time
# and index in the name, reports the progress of each long step on standard error (plain lines,
# as standard error is no terminal here; none with --quiet), and rejects bad options with exit
# code 2.
set -u
render=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

env -u DISPLAY "$render" --size 320x180 --quality low --at 0,1000 --out "$dir/f_%d_%n.png" \
    2>"$dir/progress.txt" || fail "render exited $?"
for line in "content 91/91 (100%)" "frame 2/2 (100%)" "2 frames written"; do
    grep -qF "noctil-render: $line" "$dir/progress.txt" || fail "no progress line '$line'"
done
env -u DISPLAY "$render" --size 160x90 --quality low --at 0 --out "$dir/quiet.png" --quiet \
    2>"$dir/quiet.txt" || fail "quiet render exited $?"
[ -f "$dir/quiet.png" ] && [ ! -s "$dir/quiet.txt" ] || fail "--quiet wrote: $(cat "$dir/quiet.txt")"
"$render" --wav "$dir/s.wav" --wav-end 1000 2>"$dir/wav.txt" || fail "WAV exited $?"
grep -qF "noctil-render: soundtrack 1.0/1.0 s (100%)" "$dir/wav.txt" || fail "no WAV progress: $(cat "$dir/wav.txt")"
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
# Two frames into one name would overwrite each other: refused before anything is rendered.
"$render" --size 160x90 --at 0,1000 --out "$dir/same.png" >/dev/null 2>&1
[ $? = 2 ] || fail "two frames into one file did not exit 2"
[ ! -e "$dir/same.png" ] || fail "same.png written"
env -u DISPLAY "$render" --size 160x90 --quality low --at 0 --out "$dir/w_%04n.png" --quiet ||
    fail "padded name exited $?"
[ -f "$dir/w_0000.png" ] || fail "w_0000.png missing"
"$render" --help | grep -q -- '--size WxH' || fail "usage lacks --size"
echo "noctil-render PNG checks passed"
