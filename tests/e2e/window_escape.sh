#!/bin/bash
# Starts the show under a virtual X display, starts it from its setup window, finds the show's
# window by title with xdotool, presses Escape and expects exit code 0.
# Usage: window_escape.sh COMMAND [ARGS...] (e.g. wine noctil.exe).
# Runs its own Xvfb unless XVFB_RUNNING is set.
set -u
if [ -z "${XVFB_RUNNING:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" env XVFB_RUNNING=1 bash "$0" "$@"
fi
unset SDL_VIDEODRIVER  # the real X11 window, not the headless one the other tests use
timeout=${WINDOW_TIMEOUT:-90}
source "$(dirname "$0")/window_lib.sh"
native=0
[ "$1" = wine ] && native=1

"$@" &
pid=$!
setup=$(find_window $pid)
if [ -z "$setup" ]; then
    kill $pid 2>/dev/null; wait $pid 2>/dev/null
    echo "FAIL: no setup window titled \"$title\""
    exit 1
fi
press_start "$setup" $native
wid=$(find_window $pid "$setup")
if [ -z "$wid" ]; then
    kill $pid 2>/dev/null; wait $pid 2>/dev/null
    echo "FAIL: no window titled \"$title\""
    exit 1
fi
[ "$(xdotool getwindowname "$wid")" = "$title" ] || { echo "FAIL: title mismatch"; exit 1; }

# Press Escape until the show is gone: the first press may come before the window has focus,
# and during loading the key waits for the next bar step.
for ((i = 0; i < timeout * 2; i++)); do
    kill -0 $pid 2>/dev/null || break
    xdotool windowfocus "$wid" 2>/dev/null
    xdotool key --window "$wid" Escape 2>/dev/null
    xdotool key Escape 2>/dev/null
    sleep 0.5
done
if kill -0 $pid 2>/dev/null; then
    kill $pid; wait $pid 2>/dev/null
    echo "FAIL: still running after Escape"
    exit 1
fi
wait $pid
rc=$?
[ $rc = 0 ] || { echo "FAIL: exit code $rc"; exit 1; }
echo "window found, Escape ended the show with exit code 0"
