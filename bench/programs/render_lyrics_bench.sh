#!/usr/bin/env bash
# The drawing's cost of lyrics, side by side in one run: the same track rendered without and
# with --lyrics (a line every 2 s, each with word stamps, the next line shown beneath), and the
# encoder's CPU beside both. Prints each run's drawing and encoding CPU per frame (--timings)
# and the ratios: lyrics' drawing against the plain drawing, and against the encoder's.
#
#   render_lyrics_bench.sh RENDER_BIN [SECONDS] [SIZE] [PRESET]
#
# Defaults: 60 s at 1920x1080, 60 fps, --preset medium. Scratch in TMPDIR or /dev/shm.
set -euo pipefail
bin=${1:?usage: render_lyrics_bench.sh RENDER_BIN [SECONDS] [SIZE] [PRESET]}
seconds=${2:-60}
size=${3:-1920x1080}
preset=${4:-medium}
work=$(mktemp -d "${TMPDIR:-/dev/shm}/render-lyrics-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset DISPLAY

# The same groove as render_speed_bench.sh.
beat='mod(t\,0.5)' offbeat='mod(t+0.25\,0.5)'
music="0.45*sin(2*PI*55*t)*exp(-9*$beat)+0.16*sin(2*PI*110*t)*(0.6+0.4*sin(2*PI*0.25*t))"
music="$music+0.05*(sin(2*PI*220*t)+sin(2*PI*277.18*t)+sin(2*PI*329.63*t))"
ffmpeg -nostdin -v error -y -f lavfi \
  -i "aevalsrc=$music+0.12*(2*random(0)-1)*exp(-35*$offbeat)|$music+0.18*(2*random(1)-1)*exp(-35*$offbeat):d=$seconds:s=44100" \
  "$work/track.flac"
awk -v n="$((seconds / 2))" 'BEGIN {
  for (i = 0; i < n; i++) {
    t = 2 * i; line = sprintf("[%02d:%05.2f]", int(t / 60), t % 60)
    split("Sing these words along with me now", w, " ")
    for (j = 1; j <= 7; j++) { s = t + (j - 1) * 0.25; line = line sprintf("<%02d:%05.2f>%s ", int(s / 60), s % 60, w[j]) }
    print line
  }
}' >"$work/track.lrc"

# run NAME [OPTION...]: "drawing_cpu encoding_cpu" in ms per frame, from --timings.
run() {
  local name=$1
  shift
  "$bin" --overwrite --size "$size" --preset "$preset" --timings "$@" "$work/track.flac" \
    "$work/$name.mp4" 2>"$work/$name.err" || { cat "$work/$name.err" >&2; return 1; }
  # "drawing W (C)": the drawing threads' CPU; the process's CPU "of which X on other threads"
  # is the encoder's own threads.
  sed -n 's/.*drawing [0-9.]* (\([0-9.]*\)).*of which \([0-9.]*\) on other threads.*/\1 \2/p' "$work/$name.err"
}
read -r plain_draw plain_enc < <(run plain)
read -r lyric_draw lyric_enc < <(run lyrics --lyrics "$work/track.lrc")
printf 'plain:  drawing %s ms/frame CPU, encoder %s\n' "$plain_draw" "$plain_enc"
printf 'lyrics: drawing %s ms/frame CPU, encoder %s\n' "$lyric_draw" "$lyric_enc"
awk -v a="$plain_draw" -v b="$lyric_draw" -v e="$lyric_enc" 'BEGIN {
  printf "lyrics/plain drawing: %.2fx; lyrics drawing/encoder: %.1f %%\n", b / a, 100 * b / e }'
