#!/bin/bash
# Runs the Windows build under Wine on a virtual X display: every test .exe, noctil.exe's
# end-to-end check, then the content hashes of noctil-render.exe against the Linux build's.
# Prints one result line per executable for scripts/test.sh to count:
#   RESULT <name> <passed> <failed>
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
if [ -z "${XVFB_RUNNING:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" env XVFB_RUNNING=1 bash "$0" "$@"
fi

export WINEPREFIX="$PWD/$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no installer dialogs for .NET and HTML
# Wine's sound goes to ALSA's null device: the tests make no sound, and a machine without a sound
# card fills no log with ALSA's complaints about card 0.
export ALSA_CONFIG_PATH="$PWD/$build/alsa-null.conf"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$ALSA_CONFIG_PATH"
unset SDL_VIDEODRIVER
wineboot -i >/dev/null 2>&1
wineserver -p 600  # keep one server for all runs

status=0
# Suites that run in more than one process: "exe-name|gtest filter" per run. The test scene's
# frames depend on GL state left by the scene frame tests before them under Wine (not on
# Linux); they run apart until that is found.
runs=()
for exe in "$build"/tests/*/*_tests.exe; do
    name=$(basename "$exe" .exe)
    case $name in
        render_tests) runs+=("$exe|TestSceneFrames.*" "$exe|-TestSceneFrames.*") ;;
        *) runs+=("$exe|*") ;;
    esac
done

for run in "${runs[@]}"; do
    exe=${run%%|*}
    filter=${run#*|}
    name=$(basename "$exe" .exe)
    [ "$filter" = "*" ] || name="$name[$filter]"
    log="$build/${name//[^A-Za-z0-9_]/_}.wine.log"
    timeout 1200 wine "$exe" --gtest_filter="$filter" >"$log" 2>&1
    rc=$?
    total=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran.*/\1/p' "$log" | tail -1)
    failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below.*/\1/p' "$log" | tail -1)
    total=${total:-0}
    failed=${failed:-0}
    if [ $rc != 0 ] && [ "$failed" = 0 ]; then failed=1; fi  # crashed or timed out
    [ $rc = 0 ] || { status=1; echo "---- $name (exit $rc), log $log"; grep -E '^\[  FAILED|Failure' "$log" | head -40; }
    echo "RESULT $name $((total - failed)) $failed"
done

if bash tests/e2e/window_escape.sh wine "$build/shell/noctil.exe"; then
    echo "RESULT noctil.exe_window_escape 1 0"
else
    status=1
    echo "RESULT noctil.exe_window_escape 0 1"
fi
if bash tests/e2e/setup_decline.sh wine "$build/shell/noctil.exe"; then
    echo "RESULT noctil.exe_setup_decline 1 0"
else
    status=1
    echo "RESULT noctil.exe_setup_decline 0 1"
fi
# The Linux build beside this one (scripts/build.sh builds it first) must generate the same
# content, all three qualities.
if bash tests/e2e/same_content.sh build/tools/render/noctil-render \
        "$build/tools/render/noctil-render.exe" >"$build/same_content.log" 2>&1; then
    echo "RESULT same_content_linux_windows 1 0"
else
    status=1
    echo "---- same content on Linux and Windows, log $build/same_content.log"
    tail -60 "$build/same_content.log"
    echo "RESULT same_content_linux_windows 0 1"
fi
wineserver -k 2>/dev/null
exit $status
