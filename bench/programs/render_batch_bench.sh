#!/usr/bin/env bash
# A batch render against its peers, side by side in one run, the parts taking turns round
# after round (medians of ROUNDS, default 3):
#   batch     ringbeat-render FOLDER --output-dir DIR: TRACKS tracks, as it plans them (it names
#             its tracks side by side S and each render's --encoder-threads E);
#   at once   the same TRACKS single renders all started at once, each with its defaults (every
#             render as many encoder threads as the CPUs);
#   x264 E    x264 alone on the same frames (rendered once losslessly, decoded to raw video),
#             TRACKS encodes with our settings and E threads each, S side by side: the goal's
#             peer, the encoder at the batch's own concurrency;
#   x264 all  the same with as many threads each as a single render takes, for context.
# Goal: the batch's wall time at most 1.10x x264 E's; and its CPU time beyond x264's.
#
#   render_batch_bench.sh RENDER_BIN [TRACKS] [SECONDS] [SIZE]
#
# CPUS="0-7" runs every part under `taskset -c 0-7` (the batch sizes itself to them). The
# tracks are copies of one SECONDS-long track (default 8 of 30 s at 1280x720, 60 fps, --preset
# medium), so that the encoder's raw frames (2.5 GB for 30 s at 720p) are made once and stay
# in memory; a render's work does not depend on the file's name. Raw video goes to RAW_DIR
# (default /var/tmp), the rest to a scratch folder in TMPDIR or /dev/shm. Prints each part's
# wall time, CPU time (user + system, every process) and the largest peak resident size of
# one of its processes, with the load average beside each round.
set -euo pipefail
bin=${1:?usage: render_batch_bench.sh RENDER_BIN [TRACKS] [SECONDS] [SIZE]}
tracks=${2:-8}
seconds=${3:-30}
size=${4:-1280x720}
rounds=${ROUNDS:-3}
work=$(mktemp -d "${TMPDIR:-/dev/shm}/render-batch-bench.XXXXXX")
raw_dir=$(mktemp -d "${RAW_DIR:-/var/tmp}/render-batch-bench-raw.XXXXXX")
trap 'rm -rf "$work" "$raw_dir"' EXIT
unset DISPLAY
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")

# The same groove as render_speed_bench.sh.
beat='mod(t\,0.5)' offbeat='mod(t+0.25\,0.5)'
music="0.45*sin(2*PI*55*t)*exp(-9*$beat)+0.16*sin(2*PI*110*t)*(0.6+0.4*sin(2*PI*0.25*t))"
music="$music+0.05*(sin(2*PI*220*t)+sin(2*PI*277.18*t)+sin(2*PI*329.63*t))"
mkdir -p "$work/in" "$work/batch" "$work/single" "$work/encoder"
ffmpeg -nostdin -v error -y -f lavfi \
  -i "aevalsrc=$music+0.12*(2*random(0)-1)*exp(-35*$offbeat)|$music+0.18*(2*random(1)-1)*exp(-35*$offbeat):d=$seconds:s=44100" \
  "$work/in/track 1.flac"
for ((i = 2; i <= tracks; i++)); do cp "$work/in/track 1.flac" "$work/in/track $i.flac"; done

# measure CMD...: "WALL_S CPU_S PEAK_MIB" of CMD and every process it waits for (the peak: the
# largest one process had).
measure() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "${pin[@]}" "$@" >/dev/null 2>"$work/last.err" ||
    { cat "$work/last.err" >&2; return 1; }
  awk '{ printf "%.2f %.1f %d\n", $1, $2 + $3, $4 / 1024 }' "$work/time"
}

# What a single render takes here, and the batch's plan, from the programs themselves.
"${pin[@]}" "$bin" --size "$size" --timings "$work/in/track 1.flac" "$work/probe.mp4" 2>"$work/last.err"
single_threads=$(sed -n 's/.*encoder threads \([0-9]*\).*/\1/p' "$work/last.err")
"${pin[@]}" "$bin" --size "$size" --quality 0 "$work/in/track 1.flac" "$work/lossless.mkv" 2>/dev/null
ffmpeg -nostdin -v error -y -i "$work/lossless.mkv" -map 0:v -f rawvideo -pix_fmt yuv420p \
  "$raw_dir/frames.yuv"
rm -f "$work/lossless.mkv" "$work/probe.mp4"

# encode_all THREADS SIDE_BY_SIDE: TRACKS encodes of the raw frames.
encode_all() {
  local i running=0
  for ((i = 1; i <= tracks; i++)); do
    ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s "$size" -r 60 \
      -i "$raw_dir/frames.yuv" -c:v libx264 -preset medium -crf 23 -threads "$1" \
      -color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709 -g 120 -an \
      "$work/encoder/$i.mp4" &
    running=$((running + 1))
    if [ "$running" -ge "$2" ]; then wait -n; running=$((running - 1)); fi
  done
  wait
}
at_once() {
  local i
  for ((i = 1; i <= tracks; i++)); do
    "$bin" --size "$size" --overwrite "$work/in/track $i.flac" "$work/single/$i.mp4" 2>/dev/null &
  done
  wait
}
export -f encode_all at_once
export bin tracks size work raw_dir

echo "$tracks tracks of $seconds s at $size, 60 fps, medium; ${CPUS:+taskset -c $CPUS, }$("${pin[@]}" nproc) CPUs to the bench; $rounds rounds, parts taking turns; load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/batch.t" && : >"$work/once.t" && : >"$work/enc.t" && : >"$work/encall.t"
for ((r = 1; r <= rounds; r++)); do
  rm -f "$work/batch"/*
  measure "$bin" --size "$size" "$work/in" --output-dir "$work/batch" >>"$work/batch.t"
  plan=$(grep 'side by side, each with' "$work/last.err" | sed 's/^ringbeat-render: //')
  side_by_side=$(echo "$plan" | sed -n 's/.*up to \([0-9]*\) side by side.*/\1/p')
  threads=$(echo "$plan" | sed -n 's/.*--encoder-threads \([0-9]*\).*/\1/p')
  : "${side_by_side:?the batch names no plan}" "${threads:?}"
  measure bash -c at_once >>"$work/once.t"
  measure bash -c "encode_all $threads $side_by_side" >>"$work/enc.t"
  measure bash -c "encode_all $single_threads $side_by_side" >>"$work/encall.t"
  echo "  round $r: batch $(tail -n1 "$work/batch.t"), at once $(tail -n1 "$work/once.t"), x264 E $(tail -n1 "$work/enc.t"), x264 all $(tail -n1 "$work/encall.t") (wall s, CPU s, peak MiB); load $(cut -d' ' -f1 /proc/loadavg)"
done
echo "the batch's plan: $plan"
median() { awk -v c="$1" '{ print $c }' "$2" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
figures=()
for part in batch once enc encall; do
  for column in 1 2 3; do figures+=("$(median $column "$work/$part.t")"); done
done
awk -v f="${figures[*]}" -v e="$threads" -v a="$single_threads" -v s="$side_by_side" 'BEGIN {
  split(f, v, " ")
  printf "medians: batch %.1f s / CPU %.0f s / %d MiB; at once %.1f s / %.0f s / %d MiB; x264 %d threads, %d at once %.1f s / %.0f s / %d MiB; x264 %d threads, %d at once %.1f s / %.0f s / %d MiB\n",
    v[1], v[2], v[3], v[4], v[5], v[6], e, s, v[7], v[8], v[9], a, s, v[10], v[11], v[12]
  printf "batch / x264 at its concurrency: wall %.2fx (goal <= 1.10), CPU %.2fx (our CPU beyond x264 %.0f %% of its own); batch / at once wall %.2fx; x264 E / x264 all wall %.2fx\n",
    v[1] / v[7], v[2] / v[8], 100 * (v[2] - v[8]) / v[8], v[1] / v[4], v[7] / v[10] }'
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
