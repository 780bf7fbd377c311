#!/bin/bash
# The viewer under a virtual X display: `noctil --start 200000 --size 640x360 --quality low`
# must show scene 7 (a bright, textured picture, not the dark loading screen), and Space,
# Right, Page Up, Page Down and Escape must act: the picture stands while paused, the seeks and
# shot jumps move it, Escape ends with exit code 0. Screenshots go to $NOCTIL_TEST_FRAMES when set.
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

# Frames take a second or more on llvmpipe under load: wait for what a key does rather than
# for a fixed time.
# changed REF NAME: snaps NAME until it differs from REF.
changed() {
    local i
    for ((i = 0; i < 60; i++)); do
        sleep 1
        snap "$2"
        diff_of "$1" "$2"
        awk -v d="$difference" 'BEGIN { exit !(d > 0.01) }' && return 0
    done
    return 1
}
# still NAME: snaps NAME until three snaps over three seconds are the same picture (longer
# than a frame takes here even under load, so a playing show does not pass).
still() {
    local i same=0
    snap "$1"
    for ((i = 0; i < 60; i++)); do
        sleep 1.5
        cp "$work/$1.png" "$work/$1_before.png"
        snap "$1"
        diff_of "$1_before" "$1"
        if awk -v d="$difference" 'BEGIN { exit !(d < 0.002) }'; then
            same=$((same + 1))
            [ $same = 2 ] && return 0
        else
            same=0
        fi
    done
    return 1
}

# Playing: the picture moves.
changed first playing || fail "the picture does not move while playing"
moving=$difference

key space
still paused || fail "Space did not pause: the picture still moves ($difference)"

# Page Up, then Page Down back to the start of the shot it was in (whichever shot that is by
# now), then Right 5 s on from there: each moves the picture, which then stands.
key Prior
changed paused previous || fail "Page Up did not move the picture"
still previous || fail "the picture moves after Page Up while paused"
key Next
changed previous next || fail "Page Down did not move the picture"
jumped=$difference
still next || fail "the picture moves after Page Down while paused"
key Right
changed next right || fail "Right did not move the picture"
moved=$difference
still right || fail "the picture moves after Right while paused"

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
echo "moving $moving, Page Down $jumped, Right $moved, still while paused; Escape ended with exit code 0"
