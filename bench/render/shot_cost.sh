#!/bin/bash
# Milliseconds a frame of each shot takes in a capture's segment process (two rasteriser
# threads on three cores): the table the capture uses to cut segments of equal work.
#   shot_cost.sh RENDER [PROCESSES]   (default 4 processes side by side, on cores 0-11)
# Environment: SIZE (1280x720), QUALITY (high), FPS (2). Each process renders a quarter of the
# show to PNG files; a frame's cost is the time between its file and the one before (the PNG
# writing included, the same for every shot).
set -eu
render=${1:?usage: shot_cost.sh RENDER [PROCESSES]}
processes=${2:-4}
size=${SIZE:-1280x720} quality=${QUALITY:-high} fps=${FPS:-2}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
unset DISPLAY
show=235000
for ((i = 0; i < processes; ++i)); do
    from=$((show * i / processes)) to=$((show * (i + 1) / processes - 1))
    [ $((i + 1)) -lt "$processes" ] || to=$show
    taskset -c $((3 * i))-$((3 * i + 2)) "$render" --quiet --size "$size" --quality "$quality" \
        --from "$from" --to "$to" --fps "$fps" --out "$dir/p${i}_%06d.png" &
done
wait
# Shot starts from the show's shot table, in the order of render/frame.cpp.
starts="0 5650 29400 51200 58600 65900 75150 78900 80600 85000 88500 92500 95100 101300 109800
113800 117300 124300 127100 135600 139300 146500 153500 159100 163000 170000 173900 179900
183400 188400 191400 197400 204400 210900"
for ((i = 0; i < processes; ++i)); do
    for f in "$dir"/p${i}_*.png; do
        t=${f##*_}; t=${t%.png}
        echo "$((10#$t)) $(stat -c '%.9Y' "$f")"
    done | sort -n | awk 'NR > 1 { print $1, ($2 - last) * 1000 } { last = $2 }'
done | awk -v starts="$starts" '
    BEGIN { n = split(starts, s, /[ \n]+/) }
    { shot = 1; while (shot < n && s[shot + 1] <= $1) ++shot; sum[shot] += $2; count[shot]++ }
    END { for (i = 1; i <= n; ++i) printf "shot %2d  from %6d ms  %4d frames  %7.1f ms a frame\n",
                                          i - 1, s[i], count[i], count[i] ? sum[i] / count[i] : 0 }'
