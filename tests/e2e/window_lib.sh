# Shared steps of the window checks: find a window by its title, pass the setup window.
title="Vey - Noctil, by Zorvan"

# find_window PID [EXCLUDED_ID]: prints the id of a window with the title (other than
# EXCLUDED_ID) once it appears; empty when PID ends first or after $timeout seconds.
find_window() {
    local pid=$1 excluded=${2:-} wid="" i
    for ((i = 0; i < timeout * 5; i++)); do
        wid=$(xdotool search --name "^${title}\$" 2>/dev/null | grep -vx "${excluded:-none}" | head -1)
        [ -n "$wid" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    echo "$wid"
}

# press_start WID NATIVE: starts the show from the setup window. The native window takes the
# space bar on its focused button; the GTK window is clicked, since without a window manager
# it never becomes the active window that keys go to.
press_start() {
    local wid=$1 native=$2
    sleep 1  # let the window finish mapping
    if [ "$native" = 1 ]; then
        xdotool windowfocus --sync "$wid" 2>/dev/null
        xdotool key space
    else
        eval "$(xdotool getwindowgeometry --shell "$wid")"
        # The button's centre at 96 DPI: (120 + 150 / 2, 5 * 30 + 28 / 2).
        xdotool mousemove $((X + 195)) $((Y + 164)) click 1
    fi
}

# close_setup WID NATIVE: the close box (Alt+F4 on the native window, window destruction
# on GTK, which has no window manager here to ask).
close_setup() {
    local wid=$1 native=$2
    sleep 1
    if [ "$native" = 1 ]; then
        xdotool windowfocus --sync "$wid" 2>/dev/null
        xdotool key alt+F4
    else
        xdotool windowclose "$wid"
    fi
}
