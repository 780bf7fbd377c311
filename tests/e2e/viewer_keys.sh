#!/bin/bash
# The viewer under a virtual X display: `noctil --start 200000 --size 640x360 --quality low`
# must show scene 7 (a bright, textured picture, not the dark loading screen), and Space,
# Right, Page Down and Escape must act: the picture stands while paused, Right and Page Down
# move it, Escape ends with exit code 0. Screenshots go to $NOCTIL_TEST_FRAMES when set.
# Usage: viewer_keys.sh NOCTIL
set -u
if [ -z "${XVFB_RUNNING:-}" ]; then
    exec xvfb-run -a -s "-screen 0 640x360x24" env XVFB_RUNNING=1 bash "$0" "$@"
fi
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
timeout=${WINDOW_TIMEOUT:-120}
source "$(dirname "$0")/window_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=${NOCTIL_TEST_FRAMES:-}

fail() {
    echo "FAIL: $*"
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null
    exit 1
}

# snap NAME: the screen (the window covers it) as a PNG.
snap() {
    import -window root "$work/$1.png" 2>/dev/null
    [ -n "$frames" ] && cp "$work/$1.png" "$frames/viewer_$1.png"
}
# mean and spread of the grey levels, 0..1
stats() { convert "$work/$1.png" -colorspace Gray -format "%[fx:mean] %[fx:standard_deviation]" info:; }
# root-mean-square difference of two snaps, 0..1
# diff_of A B: sets $difference to the root-mean-square difference of two snaps, 0..1
diff_of() {
    local out
    out=$(compare -metric RMSE "$work/$1.png" "$work/$2.png" null: 2>&1)
    [[ $out =~ \(([0-9.e-]+)\) ]] || fail "cannot compare $1 and $2: $out"
    difference=${BASH_REMATCH[1]}
}
key() {
    xdotool windowfocus "$wid" 2>/dev/null
    xdotool key --window "$wid" "$1"
}
# settle: the frame in flight when a key was pressed may take a second or more on llvmpipe.
settle() { sleep "${SETTLE:-3}"; }

begin=$(date +%s)
"$1" --start 200000 --size 640x360 --quality low &
pid=$!
wid=$(find_window $pid)
[ -n "$wid" ] || fail "no window titled \"$title\""

# Scene 7 at 200 s is sky, stone and sea: bright and full of detail; loading is dark and flat.
shown=""
for ((i = 0; i < timeout; i++)); do
    kill -0 $pid 2>/dev/null || fail "ended before showing anything"
    snap first
    read -r mean spread < <(stats first)
    if awk -v m="$mean" -v s="$spread" 'BEGIN { exit !(m > 0.35 && s > 0.04) }'; then
        shown=$(($(date +%s) - begin))
        break
    fi
    sleep 1
done
[ -n "$shown" ] || fail "no bright picture within $timeout s (mean $mean, spread $spread)"
echo "scene 7 picture after ${shown} s (grey mean $mean, spread $spread)"

# Playing: the picture moves.
settle
snap playing
diff_of first playing
moving=$difference
awk -v d="$moving" 'BEGIN { exit !(d > 0.01) }' || fail "the picture does not move while playing ($moving)"

key space
settle
snap paused_a
settle
snap paused_b
diff_of paused_a paused_b
still=$difference
awk -v d="$still" 'BEGIN { exit !(d < 0.002) }' || fail "Space did not pause: the picture still moves ($still)"

# Page Down first: a few seconds after 200000 the show is in shot 32 (204400 to 210900), whose
# next shot starts at 210900; Right then goes 5 s on from there.
key Next
settle
snap next
diff_of paused_b next
jumped=$difference
awk -v d="$jumped" 'BEGIN { exit !(d > 0.01) }' || fail "Page Down did not move the picture ($jumped)"

key Right
settle
snap right
diff_of next right
moved=$difference
awk -v d="$moved" 'BEGIN { exit !(d > 0.01) }' || fail "Right did not move the picture ($moved)"

key Escape
for ((i = 0; i < 60; i++)); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.5
    key Escape 2>/dev/null
done
kill -0 $pid 2>/dev/null && fail "still running after Escape"
wait $pid
rc=$?
[ $rc = 0 ] || { echo "FAIL: exit code $rc"; exit 1; }
echo "moving $moving, paused $still, Page Down $jumped, Right $moved; Escape ended with exit code 0"
