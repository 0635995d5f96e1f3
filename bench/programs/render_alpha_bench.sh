#!/usr/bin/env bash
# A transparent render's cost against its codec's own, side by side in one run, the commands
# taking turns round after round:
#   ours     ringbeat-render --background transparent (RENDER_ARGS adds options) to .webm (VP9
#            with alpha, Opus) and .mov (ProRes 4444, PCM);
#   ffmpeg   the same frames, decoded with their alpha from our file beforehand to raw RGBA,
#            encoded by ffmpeg to the same codec and pixel format with our settings (threads,
#            quality, speed, tiles, profile, key-frame interval, colour tags), with the track's
#            audio to the same audio codec: what the codec's own alpha costs, conversion from
#            RGBA included.
#
#   render_alpha_bench.sh RENDER_BIN [SECONDS_OF_TRACK] [ROUNDS]
#
# For each size (SIZES, default "1280x720") and container (FORMATS, default "webm mov") at
# 60 fps: the medians of ROUNDS (default 3) runs of each, wall time, CPU time (user + system,
# every thread) and peak resident memory, and our CPU over ffmpeg's (goal: at most 1.10).
# CPUS="0-3" runs every command under `taskset -c 0-3`. Each round's line carries the load
# average; on a shared machine compare the CPU ratios, not the walls.
set -euo pipefail
bin=${1:?usage: render_alpha_bench.sh RENDER_BIN [SECONDS] [ROUNDS]}
seconds=${2:-6}
rounds=${3:-3}
work=$(mktemp -d "${TMPDIR:-/dev/shm}/render-alpha-bench.XXXXXX")
raw_dir=$(mktemp -d "${RAW_DIR:-/var/tmp}/render-alpha-bench-raw.XXXXXX")
trap 'rm -rf "$work" "$raw_dir"' EXIT
unset DISPLAY
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")

# The speed bench's groove (kick, low line, chord, noisy hi-hats), stereo FLAC.
beat='mod(t\,0.5)' offbeat='mod(t+0.25\,0.5)'
music="0.45*sin(2*PI*55*t)*exp(-9*$beat)+0.16*sin(2*PI*110*t)*(0.6+0.4*sin(2*PI*0.25*t))"
music="$music+0.05*(sin(2*PI*220*t)+sin(2*PI*277.18*t)+sin(2*PI*329.63*t))"
ffmpeg -nostdin -v error -y -f lavfi \
  -i "aevalsrc=$music+0.12*(2*random(0)-1)*exp(-35*$offbeat)|$music+0.18*(2*random(1)-1)*exp(-35*$offbeat):d=$seconds:s=44100" \
  "$work/track.flac"

measure() {  # CMD...: "WALL_S CPU_S PEAK_KIB"
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "${pin[@]}" "$@" >/dev/null 2>"$work/last.err" ||
    { cat "$work/last.err" >&2; return 1; }
  awk '{ printf "%.3f %.3f %d\n", $1, $2 + $3, $4 }' "$work/time"
}
median() { awk -v c="$1" '{ print $c }' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "track: $seconds s, 60 fps, --background transparent ${RENDER_ARGS:-}; $rounds rounds each, taking turns; ${CPUS:+taskset -c $CPUS: }$("${pin[@]}" nproc) CPUs; load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
tags=(-color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709 -g 120)
for size in ${SIZES:-1280x720}; do
  for format in ${FORMATS:-webm mov}; do
    # shellcheck disable=SC2206  # RENDER_ARGS is a list of words
    ours=("$bin" --size "$size" --fps 60 --background transparent --timings --overwrite
      ${RENDER_ARGS:-} "$work/track.flac" "$work/ours.$format")
    "${pin[@]}" "${ours[@]}" 2>"$work/last.err"
    threads=$(sed -n 's/.*encoder threads \([0-9]*\).*/\1/p' "$work/last.err")
    : "${threads:?ringbeat-render --timings names no encoder threads}"
    if [ "$format" = webm ]; then
      tiles=$(sed -n 's/.*tile columns (log2) \([0-9]*\).*/\1/p' "$work/last.err")
      speed=$(sed -n 's/.*VP9 \([a-z]*\) \([0-9]*\).*/-deadline \1 -cpu-used \2/p' "$work/last.err")
      decoder=(-c:v libvpx-vp9)
      # shellcheck disable=SC2206  # two options, split on purpose
      codec=(-c:v libvpx-vp9 -pix_fmt yuva420p -crf 32 -b:v 0 ${speed:--deadline good -cpu-used 5}
        -row-mt 1 -tile-columns "${tiles:-0}" -c:a libopus -b:a 160k)
    else
      decoder=()
      codec=(-c:v prores_ks -pix_fmt yuva444p10le -profile:v 4444 -alpha_bits 16 -vendor apl0
        -c:a pcm_s16le)
    fi
    ffmpeg -nostdin -v error -y "${decoder[@]}" -i "$work/ours.$format" -map 0:v -f rawvideo \
      -pix_fmt rgba "$raw_dir/frames.rgba"
    theirs=(ffmpeg -nostdin -y -f rawvideo -pix_fmt rgba -s "$size" -r 60 -i "$raw_dir/frames.rgba"
      -i "$work/track.flac" -map 0:v -map 1:a "${codec[@]}" -threads "$threads" "${tags[@]}"
      "$work/theirs.$format")
    : >"$work/ours.times" && : >"$work/theirs.times"
    for ((r = 0; r < rounds; r++)); do
      measure "${ours[@]}" >>"$work/ours.times"
      grep 'ms per frame' "$work/last.err" | sed 's/^ringbeat-render: //' >"$work/split"
      measure "${theirs[@]}" >>"$work/theirs.times"
      echo "  round $((r + 1)): ours $(tail -n1 "$work/ours.times"), ffmpeg $(tail -n1 "$work/theirs.times") (wall s, CPU s, peak KiB); load $(cut -d' ' -f1 /proc/loadavg)"
    done
    figures=()
    for who in ours theirs; do
      for column in 1 2 3; do figures+=("$(median $column <"$work/$who.times")"); done
    done
    awk -v what="$size $format" -v f="${figures[*]}" 'BEGIN {
      split(f, v, " ")
      printf "%s: ours %.2f s / %.1f s / %d MiB, ffmpeg on our RGBA frames %.2f s / %.1f s / %d MiB\n",
        what, v[1], v[2], v[3] / 1024, v[4], v[5], v[6] / 1024
      printf "  ours/ffmpeg CPU %.2fx (goal <= 1.10), wall %.2fx, memory %.2fx\n",
        v[2] / v[5], v[1] / v[4], v[3] / v[6] }'
    echo "  ffmpeg: ${codec[*]} -threads $threads"
    echo "  last run: $(cat "$work/split")"
    rm -f "$raw_dir/frames.rgba"
  done
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
