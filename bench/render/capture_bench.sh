#!/bin/bash
# Wall and CPU time of one --video capture range in 1 and in N processes, with the machine's load
# around each run; with ffv1 it also says whether the decoded frames and sound equal the first
# run's (the one-process capture when the list starts with 1).
#   capture_bench.sh RENDER [SEGMENTS...]      (default: 1 and the machine's own choice, "auto")
# Environment: SIZE (1280x720), QUALITY (high), FROM (100000), TO (101999), FPS (60),
# CODEC (ffv1), KEEP=1 keeps the videos in the work directory it names, REFERENCE=FILE keeps
# the first lossless run's checksums in FILE (or compares with them) across separate calls.
set -u
render=${1:?usage: capture_bench.sh RENDER [SEGMENTS...]}
shift
[ $# -gt 0 ] || set -- 1 auto
size=${SIZE:-1280x720} quality=${QUALITY:-high} from=${FROM:-100000} to=${TO:-101999}
fps=${FPS:-60} codec=${CODEC:-ffv1}
ext=mkv
[ "$codec" = h264 ] && ext=mp4
dir=$(mktemp -d)
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$dir"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY

load() { cut -d' ' -f1 /proc/loadavg; }
digest() {  # frames and sound of a capture, one checksum each
    ffmpeg -v error -i "$1" -map 0:v -f framemd5 - | grep -v '^#' | md5sum | cut -d' ' -f1
    ffmpeg -v error -i "$1" -map 0:a -f f32le - | md5sum | cut -d' ' -f1
}

echo "capture $from-$to ms at $fps fps, $size $quality, $codec, $(nproc) processors"
printf '%-9s %9s %9s %8s %11s %11s %s\n' segments wall_s cpu_s fps load_before load_after same
reference=
[ -n "${REFERENCE:-}" ] && [ -s "$REFERENCE" ] && reference=$(cat "$REFERENCE")
for n in "$@"; do
    args=(--size "$size" --quality "$quality" --from "$from" --to "$to" --fps "$fps" --codec "$codec")
    [ "$n" = auto ] || args+=(--segments "$n")
    out="$dir/capture_$n.$ext"
    before=$(load)
    /usr/bin/time -f '%e %U %S' -o "$dir/time" "$render" "${args[@]}" --video "$out" 2>"$dir/log_$n" ||
        { cat "$dir/log_$n"; echo "capture with $n segments failed"; exit 1; }
    after=$(load)
    read -r wall user sys <"$dir/time"
    frames=$(sed -n 's/.*wrote .*: \([0-9]*\) frames.*/\1/p' "$dir/log_$n")
    used=$(sed -n 's/.* in \([0-9]*\) segments.*/\1/p' "$dir/log_$n" | head -1)
    same=-
    if [ "$codec" = ffv1 ]; then
        d=$(digest "$out" | tr '\n' ' ')
        if [ -z "$reference" ]; then
            reference=$d
            same=reference
            [ -n "${REFERENCE:-}" ] && echo "$d" >"$REFERENCE"
        elif [ "$d" = "$reference" ]; then same=identical
        else same=DIFFERENT; fi
    fi
    printf '%-9s %9.1f %9.1f %8.2f %11s %11s %s\n' "$n${used:+ ($used)}" "$wall" "$(echo "$user + $sys" | bc)" \
        "$(echo "scale=2; ${frames:-0} / $wall" | bc)" "$before" "$after" "$same"
    [ "${KEEP:-0}" = 1 ] || rm -f "$out"
done
[ "${KEEP:-0}" = 1 ] && echo "videos and logs in $dir"
exit 0
