#!/usr/bin/env bash
# ringbeat-render's speed against FFmpeg's own audio-visualising pipeline (avectorscope), side
# by side in one run: the same generated track, size, rate and encoder settings (libx264
# medium, CRF 23, 8 threads, a key frame every 2 s, AAC 192k), the two commands taking turns.
#
#   render_speed_bench.sh RENDER_BIN [SECONDS_OF_TRACK] [ROUNDS]
#   render_speed_bench.sh --memory RENDER_BIN [MINUTES]
#
# Speed: for 1280x720 and 1920x1080 at 60 fps, the median wall time of ROUNDS (default 3) runs
# of each, as multiples of real time, the ratio, and ringbeat-render's time per frame split into
# analysis, drawing, read-back and encoding (encoding runs on its own thread beside the others).
# Memory: the peak resident size of renders of a 1-minute and a MINUTES-minute track (default
# 60) at 640x360, 60 fps: flat when the two are alike.
# RENDER_ARGS in the environment adds options to every ringbeat-render run (--antialias 0, ...).
set -euo pipefail
memory=0
if [ "${1:-}" = --memory ]; then memory=1; shift; fi
bin=${1:?usage: render_speed_bench.sh [--memory] RENDER_BIN ...}
work=$(mktemp -d "${TMPDIR:-/dev/shm}/render-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset DISPLAY

# make_track FILE SECONDS: a 120 BPM groove (kick, bass, chord, noisy hi-hats), stereo FLAC.
make_track() {
  local beat='mod(t\,0.5)' offbeat='mod(t+0.25\,0.5)' music
  music="0.45*sin(2*PI*55*t)*exp(-9*$beat)+0.16*sin(2*PI*110*t)*(0.6+0.4*sin(2*PI*0.25*t))"
  music="$music+0.05*(sin(2*PI*220*t)+sin(2*PI*277.18*t)+sin(2*PI*329.63*t))"
  ffmpeg -nostdin -v error -y -f lavfi \
    -i "aevalsrc=$music+0.12*(2*random(0)-1)*exp(-35*$offbeat)|$music+0.18*(2*random(1)-1)*exp(-35*$offbeat):d=$2:s=44100" \
    "$1"
}

# wall_s CMD...: runs CMD, prints its wall time in seconds.
wall_s() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>"$work/last.err"
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

if [ "$memory" = 1 ]; then
  minutes=${2:-60}
  for m in 1 "$minutes"; do
    make_track "$work/track.flac" $((m * 60))
    /usr/bin/time -f "%M" -o "$work/rss" "$bin" --size 640x360 --overwrite "$work/track.flac" \
      "$work/out.mp4" 2>"$work/last.err"
    echo "track ${m} min: peak resident $(cat "$work/rss") KiB; $(tail -n1 "$work/last.err" | sed 's/^ringbeat-render: //')"
  done
  exit 0
fi

seconds=${2:-20}
rounds=${3:-3}
make_track "$work/track.flac" "$seconds"
echo "track: $seconds s, 60 fps, ringbeat-render ${RENDER_ARGS:-with its defaults}; $rounds rounds each, taking turns; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for size in 1280x720 1920x1080; do
  : >"$work/ours" && : >"$work/peer"
  for ((r = 0; r < rounds; r++)); do
    # shellcheck disable=SC2086  # RENDER_ARGS is a list of words
    wall_s "$bin" ${RENDER_ARGS:-} --size "$size" --fps 60 --timings --overwrite "$work/track.flac" "$work/ours.mp4" \
      >>"$work/ours"
    grep 'ms per frame' "$work/last.err" | sed 's/^ringbeat-render: //' >"$work/split"
    wall_s ffmpeg -nostdin -y -i "$work/track.flac" -filter_complex \
      "[0:a]avectorscope=s=$size:r=60,format=yuv420p[v]" -map "[v]" -map 0:a \
      -c:v libx264 -preset medium -crf 23 -threads 8 -g 120 -c:a aac -b:a 192k \
      "$work/peer.mp4" >>"$work/peer"
  done
  ours=$(median <"$work/ours")
  peer=$(median <"$work/peer")
  awk -v s="$seconds" -v o="$ours" -v p="$peer" -v size="$size" 'BEGIN {
    printf "%s: ringbeat-render %.2f s (%.2fx real time), ffmpeg avectorscope %.2f s (%.2fx real time): %.2fx the peer'"'"'s speed\n",
      size, o, s / o, p, s / p, p / o }'
  echo "  last run: $(cat "$work/split")"
done
