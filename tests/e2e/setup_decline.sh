#!/bin/bash
# Closing the setup window declines: the process ends with exit code 0 and the show's window
# never opens. Usage: setup_decline.sh COMMAND [ARGS...] (e.g. wine noctil.exe).
# Runs its own Xvfb unless XVFB_RUNNING is set; SETUP_SCREENSHOT=FILE keeps a picture of the window.
set -u
if [ -z "${XVFB_RUNNING:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" env XVFB_RUNNING=1 bash "$0" "$@"
fi
unset SDL_VIDEODRIVER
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
if [ -n "${SETUP_SCREENSHOT:-}" ]; then
    sleep 1
    import -window root "$SETUP_SCREENSHOT"
fi
close_setup "$setup" $native
other=""
for ((i = 0; i < timeout * 5; i++)); do
    kill -0 $pid 2>/dev/null || break
    other=$(xdotool search --name "^${title}\$" 2>/dev/null | grep -vx "$setup" | head -1)
    [ -n "$other" ] && break
    sleep 0.2
done
if [ -n "$other" ]; then
    kill $pid 2>/dev/null; wait $pid 2>/dev/null
    echo "FAIL: the show's window opened after the setup window was closed"
    exit 1
fi
if kill -0 $pid 2>/dev/null; then
    kill $pid; wait $pid 2>/dev/null
    echo "FAIL: still running after the setup window was closed"
    exit 1
fi
wait $pid
rc=$?
[ $rc = 0 ] || { echo "FAIL: exit code $rc"; exit 1; }
echo "setup window closed, the process ended with exit code 0 and no show window"
