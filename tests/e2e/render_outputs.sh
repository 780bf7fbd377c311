#!/bin/bash
# noctil-render's outputs as a user meets them when something is wrong. One part per call:
#   missing  an output directory that does not exist, in every mode: exit 1 with the path,
#            before the content build or the song render (so within seconds, not minutes)
#   full     a disk that fills while writing (a file size limit): exit 1 with the cause, no
#            file that looks complete, and an older file of that name left as it was
#   memory   a size that cannot fit the memory the process may use: refused before the build
set -u
part=$1
render=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
small=(--size 320x180 --quality low)

# Runs the renderer; $code and $dir/log hold the result.
run() {
    "$render" "$@" >"$dir/out" 2>"$dir/log"
    code=$?
}

# Only the named files are in $dir (besides the logs): no temporaries, nothing half written.
only() {
    local left
    left=$(ls -A "$dir" | grep -v -x -e out -e log "${@/#/-e}" || true)
    [ -z "$left" ] || fail "left behind: $left"
}

case $part in
missing)
    # Every mode that writes; the whole song or a large frame would take minutes to render
    # first, so a limit of 20 s proves the check comes before the work.
    m="$dir/missing"
    while IFS='|' read -r shown args; do
        read -ra argv <<<"$args"
        timeout 20 "$render" "${argv[@]}" >"$dir/out" 2>"$dir/log"
        code=$?
        [ $code = 124 ] && fail "$args: still working after 20 s"
        [ $code = 1 ] || fail "$args: exit $code, expected 1: $(cat "$dir/log")"
        grep -qF "cannot write $m/$shown: directory $m" "$dir/log" || fail "$args: $(cat "$dir/log")"
    done <<EOF
f_0.png|--size 1920x1080 --quality high --at 0 --out $m/f_%d.png
s_0.png|--size 1920x1080 --from 0 --to 10000 --out $m/s_%n.png
song.wav|--wav $m/song.wav
song.wav|--size 320x180 --at 0 --out $dir/f.png --wav $m/song.wav
mesh.obj|--mesh 5 --out $m/mesh.obj
mesh.png|--mesh 5 --out $m/mesh.png
t_0.png|--texture 3 --out $m/t_%n.png
v.mp4|--from 0 --to 10000 --video $m/v.mp4
EOF
    only
    # A directory where the file should go.
    mkdir "$dir/taken.wav"
    run --wav "$dir/taken.wav"
    [ $code = 1 ] && grep -qF "cannot write $dir/taken.wav: it is a directory" "$dir/log" ||
        fail "directory as output: exit $code: $(cat "$dir/log")"
    echo "noctil-render missing-directory checks passed"
    ;;
full)
    # Every writer under a 1 KiB file size limit; SIGXFSZ ignored so writes fail with EFBIG,
    # as they would with ENOSPC on a full disk.
    while IFS='|' read -r name args; do
        read -ra argv <<<"$args"
        printf 'older' >"$dir/$name"
        (ulimit -f 1; trap '' XFSZ; exec "$render" "${argv[@]}") >"$dir/out" 2>"$dir/log"
        code=$?
        [ $code = 1 ] || fail "$args: exit $code, expected 1: $(cat "$dir/log")"
        grep -qF "cannot write $dir/$name: File too large" "$dir/log" || fail "$args: $(cat "$dir/log")"
        [ "$(cat "$dir/$name")" = older ] || fail "$args: the older $name was changed"
        rm "$dir/$name"
        only
    done <<EOF
song.wav|--wav $dir/song.wav --wav-end 500
frame.png|${small[*]} --at 1000 --out $dir/frame.png
mesh.obj|--mesh 5 --out $dir/mesh.obj
mesh.png|--size 320x180 --mesh 5 --out $dir/mesh.png
t_0.png|--texture 0 --quality low --out $dir/t_%n.png
EOF
    # Without the limit the same WAV is written whole: sox reads the length its header claims.
    run --wav "$dir/song.wav" --wav-end 500
    [ $code = 0 ] || fail "WAV without a limit: exit $code: $(cat "$dir/log")"
    frames=$(soxi -s "$dir/song.wav") || fail "sox cannot read the WAV"
    [ "$frames" = 22050 ] || fail "WAV has $frames frames, expected 22050"
    only song.wav
    echo "noctil-render full-disk checks passed"
    ;;
memory)
    # The sanitizer build reserves terabytes of shadow memory and cannot start under an
    # address-space limit; the check is the same code in both builds.
    if ldd "$render" | grep -q libasan; then
        echo "skipped under AddressSanitizer"
        exit 0
    fi
    # 16384x16384 is within GL's limits but needs far more than 4 GB.
    (ulimit -v 4000000; exec timeout 20 "$render" --size 16384x16384 --at 0 --out "$dir/h.png") \
        >"$dir/out" 2>"$dir/log"
    code=$?
    [ $code = 1 ] || fail "huge size: exit $code, expected 1: $(cat "$dir/log")"
    grep -qE "^noctil-render: --size 16384x16384 needs about [0-9.]+ GB of memory, but .*: choose a smaller size" \
        "$dir/log" || fail "huge size: $(cat "$dir/log")"
    only
    echo "noctil-render memory checks passed"
    ;;
*)
    fail "unknown part $part"
    ;;
esac
