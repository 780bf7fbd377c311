#!/bin/bash
# noctil-render --video as a user runs it. One part per call so CTest runs them side by side:
#   probe     an H.264/AAC capture that ffprobe reads back with the requested size, frame count,
#             frame rate and a sound stream as long as the picture
#   lossless  an ffv1 capture whose first frame is the PNG frame of the same show time, pixel for
#             pixel, and whose sound is the soundtrack from song frame from x 44.1, sample for
#             sample
#   segments  an ffv1 capture in two processes (--segments 2) and one joined from two captures
#             (--join) decode to the same frames and sound as a one-process capture; joins of
#             segments out of order fail
#   cut       over a cut inside scene 5 that carries its particles on: a capture in 3 segments
#             and one joined from pieces that continue the capture's sequence decode to the same
#             frames and sound as one process; a piece that starts afresh after the cut is
#             joined with a note
#   errors    bad options, no ffmpeg, an unwritable output, a failing ffmpeg and Ctrl-C: a clear
#             message, the right exit code and no file or helper process left behind
set -u
part=$1
render=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
small=(--size 160x90 --quality low)

# Leaves nothing behind: only the expected files in $dir, no process working in it.
check_clean() {
    local left keep=()
    for f in "$@"; do keep+=(-e "$f"); done
    left=$(ls -A "$dir" | grep -v -x "${keep[@]}" || true)
    [ -z "$left" ] || fail "left behind: $left"
    pgrep -f "$dir/" >/dev/null && fail "a helper process still runs: $(pgrep -af "$dir/")"
    return 0
}

# one.mkv has $1 frames, and each of $2... decodes to its frames (times included) and sound.
same_as_one() {
    local frames=$1 f
    shift
    for f in one "$@"; do
        ffmpeg -v error -i "$dir/$f.mkv" -map 0:v -f framemd5 - | grep -v '^#' >"$dir/$f.frames" ||
            fail "cannot decode $f.mkv"
        ffmpeg -v error -i "$dir/$f.mkv" -map 0:a -f f32le - | md5sum >"$dir/$f.sound" ||
            fail "cannot decode the sound of $f.mkv"
    done
    [ "$(wc -l <"$dir/one.frames")" = "$frames" ] || fail "one.mkv has $(wc -l <"$dir/one.frames") frames"
    for f in "$@"; do
        cmp -s "$dir/one.sound" "$dir/$f.sound" || fail "$f.mkv: sound differs from one process"
        cmp -s "$dir/one.frames" "$dir/$f.frames" ||
            fail "$f.mkv: frames differ from one process at" \
                "$(paste "$dir/one.frames" "$dir/$f.frames" | awk -F'\t' '$1 != $2 { printf "%s%d", s, NR - 1; s = " " }')"
    done
}

probe() {  # file stream-selector entries
    ffprobe -v error -select_streams "$2" -count_frames -show_entries "stream=$3" \
        -of default=noprint_wrappers=1 "$1"
}

case $part in
probe)
    out="$dir/capture.mp4"
    "$render" "${small[@]}" --from 0 --to 1900 --fps 10 --video "$out" 2>"$dir/log" ||
        { cat "$dir/log"; fail "capture exited $?"; }
    grep -q "frame 20/20" "$dir/log" || { cat "$dir/log"; fail "no progress to the last frame"; }
    v=$(probe "$out" v:0 codec_name,width,height,r_frame_rate,nb_read_frames)
    echo "$v"
    for want in codec_name=h264 width=160 height=90 r_frame_rate=10/1 nb_read_frames=20; do
        grep -qx "$want" <<<"$v" || fail "video stream lacks $want"
    done
    a=$(probe "$out" a:0 codec_name,sample_rate,channels,duration)
    echo "$a"
    for want in codec_name=aac sample_rate=44100 channels=2; do
        grep -qx "$want" <<<"$a" || fail "audio stream lacks $want"
    done
    # 20 frames at 10 fps are 2 s; AAC works in 1024-sample packets, so allow one of them.
    d=$(sed -n 's/^duration=//p' <<<"$a")
    awk -v d="$d" 'BEGIN { exit !(d > 2.0 - 1024/44100 && d < 2.0 + 1024/44100) }' ||
        fail "audio lasts $d s, the picture 2 s"
    # Joined from two pieces with their own sound: the pictures keep the capture's times (a
    # piece's AAC starts early and must not push the next piece later).
    "$render" "${small[@]}" --from 0 --to 999 --fps 10 --video "$dir/a.mkv" 2>/dev/null &&
        "$render" "${small[@]}" --from 1000 --to 1900 --fps 10 --video "$dir/b.mkv" 2>/dev/null ||
        fail "piece capture exited $?"
    "$render" --join "$dir/a.mkv" "$dir/b.mkv" --video "$dir/joined.mp4" 2>"$dir/log" ||
        { cat "$dir/log"; fail "--join exited $?"; }
    frame_times() {
        ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 "$1" | sort -n
    }
    diff <(frame_times "$dir/capture.mp4") <(frame_times "$dir/joined.mp4") >"$dir/times" ||
        fail "joined frame times differ from one capture's: $(head -4 "$dir/times")"
    rm "$dir/a.mkv" "$dir/b.mkv" "$dir/joined.mp4" "$dir/times"
    check_clean capture.mp4 log
    ;;
lossless)
    t=500
    out="$dir/capture.mkv"
    # The reference soundtrack renders alongside the capture (its first seconds are enough).
    "$render" --wav "$dir/song.wav" --wav-end 2000 2>"$dir/wav.log" &
    wav=$!
    "$render" "${small[@]}" --from $t --to $((t + 200)) --fps 10 --codec ffv1 --video "$out" \
        2>"$dir/log" || { cat "$dir/log"; fail "capture exited $?"; }
    "$render" "${small[@]}" --at $t --out "$dir/at.png" 2>/dev/null || fail "--at exited $?"
    wait $wav || { cat "$dir/wav.log"; fail "--wav exited"; }

    n=$(probe "$out" v:0 nb_read_frames)
    [ "$n" = nb_read_frames=3 ] || fail "capture has $n, expected 3 frames"
    ffmpeg -v error -i "$out" -frames:v 1 -pix_fmt rgb24 "$dir/first.png" || fail "cannot decode"
    diff=$(compare -metric AE "$dir/at.png" "$dir/first.png" null: 2>&1)
    [ "$diff" = 0 ] || fail "first frame differs from the --at $t frame in $diff pixels"

    # Sound: 3 frames at 10 fps = 13230 stereo float frames from song frame t x 44.1 = 22050.
    ffmpeg -v error -i "$out" -map 0:a -f f32le "$dir/sound.f32" || fail "cannot decode sound"
    size=$(stat -c %s "$dir/sound.f32")
    [ "$size" = $((13230 * 8)) ] || fail "sound is $size bytes, expected $((13230 * 8))"
    ffmpeg -v error -i "$dir/song.wav" -f f32le "$dir/song.f32" || fail "cannot read the WAV"
    cmp -s "$dir/sound.f32" <(tail -c +$((22050 * 8 + 1)) "$dir/song.f32" | head -c "$size") ||
        fail "capture sound is not the soundtrack from song frame 22050"
    echo "first frame and sound match the PNG at $t ms and the WAV from frame 22050"
    ;;
segments)
    range=(--from 20000 --to 20500 --fps 20 --codec ffv1)
    "$render" "${small[@]}" "${range[@]}" --segments 1 --video "$dir/one.mkv" 2>"$dir/log1" ||
        { cat "$dir/log1"; fail "one-process capture exited $?"; }
    "$render" "${small[@]}" "${range[@]}" --segments 2 --video "$dir/two.mkv" 2>"$dir/log2" ||
        { cat "$dir/log2"; fail "two-segment capture exited $?"; }
    grep -q "in 2 segments" "$dir/log2" || { cat "$dir/log2"; fail "not captured in 2 segments"; }
    grep -q "frame 11/11" "$dir/log2" || { cat "$dir/log2"; fail "no progress over all segments"; }
    # The way over several machines: one capture per range, then the join.
    "$render" "${small[@]}" --from 20000 --to 20249 --fps 20 --codec ffv1 --video "$dir/a.mkv" 2>"$dir/loga" &&
        "$render" "${small[@]}" --from 20250 --to 20500 --fps 20 --codec ffv1 --video "$dir/b.mkv" 2>"$dir/logb" ||
        { cat "$dir/loga" "$dir/logb"; fail "segment capture exited $?"; }
    "$render" --join "$dir/a.mkv" "$dir/b.mkv" --video "$dir/joined.mkv" 2>"$dir/logj" ||
        { cat "$dir/logj"; fail "--join exited $?"; }
    same_as_one 11 two joined
    # Out of order: the second segment does not start where the first one ends.
    "$render" --join "$dir/b.mkv" "$dir/a.mkv" --video "$dir/bad.mkv" 2>"$dir/log"
    code=$?
    [ $code = 1 ] || fail "join out of order: exit $code, expected 1"
    grep -q "starts at 20000 ms; after the segments before it the next frame is at 20550 ms" "$dir/log" ||
        fail "join out of order: $(cat "$dir/log")"
    check_clean one.mkv two.mkv a.mkv b.mkv joined.mkv log log1 log2 loga logb logj \
        one.frames two.frames joined.frames one.sound two.sound joined.sound
    echo "two segments and a join give the frames and sound of one process"
    ;;
cut)
    # The shot at 101300 ms continues scene 5 (scene time 6200 jumps to 28000): one process
    # carries the particles over it. Segment boundaries fall at 101200 and 101600 ms.
    mid=(--size 320x180 --quality low --fps 20 --codec ffv1)
    range=(--from 100800 --to 102000)
    "$render" "${mid[@]}" "${range[@]}" --segments 1 --video "$dir/one.mkv" 2>"$dir/log1" ||
        { cat "$dir/log1"; fail "one-process capture exited $?"; }
    "$render" "${mid[@]}" "${range[@]}" --segments 3 --video "$dir/three.mkv" 2>"$dir/log3" ||
        { cat "$dir/log3"; fail "three-segment capture exited $?"; }
    grep -q "in 3 segments" "$dir/log3" || { cat "$dir/log3"; fail "not captured in 3 segments"; }
    # Pieces as separate machines render them: the second starts after the cut.
    "$render" "${mid[@]}" --from 100800 --to 101349 --video "$dir/a.mkv" 2>"$dir/loga" &&
        "$render" "${mid[@]}" --sequence-from 100800 --from 101350 --to 102000 \
            --video "$dir/b.mkv" 2>"$dir/logb" ||
        { cat "$dir/loga" "$dir/logb"; fail "piece capture exited $?"; }
    grep -q "particles of 11 earlier frames" "$dir/logb" || { cat "$dir/logb"; fail "no replay reported"; }
    "$render" --join "$dir/a.mkv" "$dir/b.mkv" --video "$dir/joined.mkv" 2>"$dir/logj" ||
        { cat "$dir/logj"; fail "--join exited $?"; }
    grep -q "particles" "$dir/logj" && fail "join of continuing pieces warns: $(cat "$dir/logj")"
    same_as_one 25 three joined
    # The same second piece started afresh at its shot: the join says what that costs.
    "$render" "${mid[@]}" --from 101350 --to 102000 --video "$dir/fresh.mkv" 2>"$dir/logf" ||
        { cat "$dir/logf"; fail "fresh piece exited $?"; }
    "$render" --join "$dir/a.mkv" "$dir/fresh.mkv" --video "$dir/rough.mkv" 2>"$dir/logj" ||
        { cat "$dir/logj"; fail "--join of a fresh piece exited $?"; }
    grep -q "fresh.mkv: its particles start at 101350 ms and the first piece's at 100800 ms, on either side of the cut at 101300 ms" "$dir/logj" ||
        fail "join of a fresh piece: $(cat "$dir/logj")"
    check_clean one.mkv three.mkv a.mkv b.mkv fresh.mkv joined.mkv rough.mkv log1 log3 loga logb logf \
        logj one.frames three.frames joined.frames one.sound three.sound joined.sound
    echo "a cut inside the capture: 3 segments and continuing pieces give the frames and sound of one process"
    ;;
errors)
    # Bad options: usage and exit code 2, before anything renders.
    while IFS='|' read -r expect args; do
        read -ra argv <<<"$args"
        "$render" "${argv[@]}" >"$dir/out" 2>"$dir/log"
        code=$?
        [ $code = 2 ] || fail "$args: exit $code, expected 2"
        grep -qF -- "$expect" "$dir/log" || fail "$args: message lacks '$expect': $(cat "$dir/log")"
        grep -qF -- "--video FILE" "$dir/log" || fail "$args: no usage"
    done <<EOF
--video needs --from/--to|--video $dir/a.mp4
give the video file a .mp4, .mov or .mkv name|--from 0 --to 100 --video $dir/a.avi
even width and height|--from 0 --to 100 --size 161x90 --video $dir/a.mp4
--codec ffv1 needs a .mkv file|--from 0 --to 100 --codec ffv1 --video $dir/a.mp4
expected h264 or ffv1|--from 0 --to 100 --codec vp9 --video $dir/a.mkv
--codec needs --video|--at 0 --codec ffv1
--segments needs --video|--from 0 --to 100 --segments 2
expected 1 to 64 segments|--from 0 --to 100 --segments 0 --video $dir/a.mkv
--join takes only --video OUT|--join $dir/a.mkv --from 0 --to 100 --video $dir/b.mkv
--sequence-from needs --from/--to|--at 500 --sequence-from 0
--sequence-from must not be after --from|--from 500 --to 900 --sequence-from 600
expected the segment files|--join --video $dir/b.mkv
EOF
    check_clean out log

    # No ffmpeg on PATH.
    env PATH=/nonexistent "$render" --from 0 --to 100 --video "$dir/a.mp4" 2>"$dir/log"
    code=$?
    [ $code = 1 ] || fail "without ffmpeg: exit $code, expected 1"
    grep -q "needs ffmpeg, which is not on PATH" "$dir/log" || fail "without ffmpeg: $(cat "$dir/log")"

    # An output that cannot be written: found before any rendering.
    "$render" --from 0 --to 100 --video "$dir/missing/a.mp4" 2>"$dir/log"
    code=$?
    [ $code = 1 ] || fail "unwritable output: exit $code, expected 1"
    grep -q "cannot write $dir/missing/a.mp4" "$dir/log" || fail "unwritable: $(cat "$dir/log")"
    check_clean out log

    # An ffmpeg that gives up after a few bytes.
    mkdir "$dir/bin"
    printf '#!/bin/sh\nhead -c 1000 >/dev/null\necho "stand-in ffmpeg gives up" >&2\nexit 3\n' \
        >"$dir/bin/ffmpeg"
    chmod +x "$dir/bin/ffmpeg"
    env PATH="$dir/bin:$PATH" "$render" "${small[@]}" --from 0 --to 1000 --fps 10 \
        --video "$dir/a.mp4" 2>"$dir/log"
    code=$?
    [ $code = 1 ] || fail "failing ffmpeg: exit $code, expected 1"
    grep -q "ffmpeg failed while encoding the frames (exit status 3)" "$dir/log" ||
        fail "failing ffmpeg: $(cat "$dir/log")"
    rm -r "$dir/bin"
    check_clean out log

    # Ctrl-C once frames flow: the capture ends by the signal and leaves nothing.
    "$render" "${small[@]}" --from 0 --to 60000 --fps 10 --video "$dir/a.mp4" 2>"$dir/log" &
    pid=$!
    for _ in $(seq 600); do
        grep -q "frame 1/" "$dir/log" && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    grep -q "frame 1/" "$dir/log" || fail "no frame before the interrupt: $(cat "$dir/log")"
    ls -A "$dir" | grep -q '^\.a\.mp4\.noctil-' || fail "no work directory while capturing"
    kill -INT $pid
    wait $pid
    code=$?
    [ $code = 130 ] || fail "interrupted capture: exit $code, expected 130 (SIGINT)"
    grep -q "interrupted; the video was not written" "$dir/log" || fail "interrupt: $(cat "$dir/log")"
    check_clean out log
    echo "noctil-render --video error checks passed"
    ;;
*)
    fail "unknown part $part"
    ;;
esac
