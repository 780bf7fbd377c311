#!/bin/bash
# noctil's command line without a display: --help and --version answer with exit code 0, a bad
# value gives the usage and exit code 2, and none of them opens a window.
# Usage: viewer_command_line.sh NOCTIL
set -u
noctil=$1
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
status=0
check() {  # check WHAT WANT_RC PATTERN ARGS...
    local what=$1 want=$2 pattern=$3 out rc
    shift 3
    out=$("$noctil" "$@" 2>&1)
    rc=$?
    if [ $rc != "$want" ] || ! grep -q -- "$pattern" <<<"$out"; then
        echo "FAIL: $what: exit code $rc (want $want), output:"
        echo "$out" | head -5
        status=1
    else
        echo "ok: $what"
    fi
}
check "help" 0 "^usage: noctil \[options\]" --help
check "help names the keys" 0 "Page Up, Page Down" --help
check "version" 0 "^noctil [0-9]" --version
check "start after the show" 2 "^noctil: --start 235001: expected a show time" --start 235001
check "usage after the error" 2 "^usage: noctil" --start 235001
check "bad size" 2 "^noctil: --size 640: expected WxH" --size 640
check "bad quality" 2 "expected low, medium or high" --quality ultra
check "unknown option" 2 "^noctil: --at: unknown option" --at 0
check "window and full screen" 2 "either --window or --fullscreen" --window 640x360 --fullscreen
exit $status
