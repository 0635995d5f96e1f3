#!/usr/bin/env bash
# A batch render against its peers, side by side in one run:
#   batch       ringbeat-render FOLDER --output-dir DIR: TRACKS tracks, several side by side;
#   one by one  the same TRACKS renders one after another (a shell loop, as before batches);
#   encoder     x264 alone on the same frames (rendered once losslessly, decoded to raw video),
#               TRACKS encodes with our settings, as many side by side as the batch runs tracks.
# Goal: the batch's wall time at most 1.10x the encoder's alone.
#
#   render_batch_bench.sh RENDER_BIN [TRACKS] [SECONDS] [SIZE]
#
# The tracks are copies of one SECONDS-long track (default 8 of 30 s at 1280x720, 60 fps,
# --preset medium), so that the encoder's raw frames (2.5 GB for 30 s at 720p) are made once
# and stay in memory; a render's work does not depend on the file's name. Raw video goes to
# RAW_DIR (default /var/tmp), the rest to a scratch folder in TMPDIR or /dev/shm. Prints each
# one's wall time, CPU time (user + system, every process) and the ratios.
set -euo pipefail
bin=${1:?usage: render_batch_bench.sh RENDER_BIN [TRACKS] [SECONDS] [SIZE]}
tracks=${2:-8}
seconds=${3:-30}
size=${4:-1280x720}
work=$(mktemp -d "${TMPDIR:-/dev/shm}/render-batch-bench.XXXXXX")
raw_dir=$(mktemp -d "${RAW_DIR:-/var/tmp}/render-batch-bench-raw.XXXXXX")
trap 'rm -rf "$work" "$raw_dir"' EXIT
unset DISPLAY

# The same groove as render_speed_bench.sh.
beat='mod(t\,0.5)' offbeat='mod(t+0.25\,0.5)'
music="0.45*sin(2*PI*55*t)*exp(-9*$beat)+0.16*sin(2*PI*110*t)*(0.6+0.4*sin(2*PI*0.25*t))"
music="$music+0.05*(sin(2*PI*220*t)+sin(2*PI*277.18*t)+sin(2*PI*329.63*t))"
mkdir -p "$work/in" "$work/batch" "$work/single" "$work/encoder"
ffmpeg -nostdin -v error -y -f lavfi \
  -i "aevalsrc=$music+0.12*(2*random(0)-1)*exp(-35*$offbeat)|$music+0.18*(2*random(1)-1)*exp(-35*$offbeat):d=$seconds:s=44100" \
  "$work/in/track 1.flac"
for ((i = 2; i <= tracks; i++)); do cp "$work/in/track 1.flac" "$work/in/track $i.flac"; done

# measure CMD...: "WALL_S CPU_S" of CMD and every process it waits for.
measure() {
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/last.err" ||
    { cat "$work/last.err" >&2; return 1; }
  awk '{ printf "%.2f %.1f\n", $1, $2 + $3 }' "$work/time"
}

"$bin" --size "$size" --timings "$work/in/track 1.flac" "$work/probe.mp4" 2>"$work/last.err"
threads=$(sed -n 's/.*encoder threads \([0-9]*\).*/\1/p' "$work/last.err")
"$bin" --size "$size" --quality 0 "$work/in/track 1.flac" "$work/lossless.mkv" 2>/dev/null
ffmpeg -nostdin -v error -y -i "$work/lossless.mkv" -map 0:v -f rawvideo -pix_fmt yuv420p \
  "$raw_dir/frames.yuv"
rm -f "$work/lossless.mkv" "$work/probe.mp4"
encode_all() {
  local i running=0
  for ((i = 1; i <= tracks; i++)); do
    ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s "$size" -r 60 \
      -i "$raw_dir/frames.yuv" -c:v libx264 -preset medium -crf 23 -threads "$threads" \
      -color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709 -g 120 -an \
      "$work/encoder/$i.mp4" &
    running=$((running + 1))
    if [ "$running" -ge "$side_by_side" ]; then wait -n; running=$((running - 1)); fi
  done
  wait
}
one_by_one() {
  local i
  for ((i = 1; i <= tracks; i++)); do
    "$bin" --size "$size" --overwrite "$work/in/track $i.flac" "$work/single/$i.mp4" 2>/dev/null
  done
}
export -f encode_all one_by_one
export bin tracks size work raw_dir threads

echo "$tracks tracks of $seconds s at $size, 60 fps, medium; $(nproc) cores; load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
read -r batch_wall batch_cpu < <(measure "$bin" --size "$size" "$work/in" --output-dir "$work/batch")
# The encodes alone run as many side by side as the batch ran tracks.
side_by_side=$(sed -n 's/.*up to \([0-9]*\) side by side.*/\1/p' "$work/last.err")
: "${side_by_side:?the batch names no count of tracks side by side}"
echo "the batch: $(tail -n1 "$work/last.err" | sed 's/^ringbeat-render: //')"
read -r single_wall single_cpu < <(measure bash -c one_by_one)
export side_by_side
read -r encoder_wall encoder_cpu < <(measure bash -c encode_all)
awk -v bw="$batch_wall" -v bc="$batch_cpu" -v sw="$single_wall" -v sc="$single_cpu" \
  -v ew="$encoder_wall" -v ec="$encoder_cpu" 'BEGIN {
  printf "batch %.1f s (CPU %.0f s), one by one %.1f s (CPU %.0f s), the encoder alone %.1f s (CPU %.0f s)\n", bw, bc, sw, sc, ew, ec
  printf "batch / encoder alone %.2fx (goal <= 1.10); batch / one by one %.2fx\n", bw / ew, bw / sw }'
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
