#!/usr/bin/env bash
# Sync from the decoded frames alone: silence with loud low bursts, one of them two minutes
# in. Each burst must swell the pulse circle first in the frame the live window's timing gives:
# the loudness is read at each frame's own moment t_k = k / fps and drawn in the next frame, so
# a burst starting just after t_j shows first in frame j + 2, at every rate.
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/render_common.sh"
: "${FRAME_ANNULUS:?}"

# Square waves at 0.45: a loudness of 45 pixels, the circle staying inside the rings. Each
# burst starts 1 ms after a moment that is a frame time at all four rates (every 0.5 s),
# so the next frame, 7 ms or more later, reads a loudness well above the threshold below.
bursts=(1 3 120)
length_s=121
rates=(24 50 60 120)
# The race detector's build draws ten times slower: there the one rate with the fewest frames,
# over 21 s, still runs every path (passes, frame clock, the drawing threads and the encoder);
# the drift over two minutes is arithmetic, no thread's, and the plain and the address-checked
# builds check it at every rate.
if [ "$(rb_sanitizer "$RENDER_BIN")" = thread ]; then
  rates=(24) bursts=(1 3 20) length_s=21
fi
gate=""
for b in "${bursts[@]}"; do gate="$gate+between(t\,$b.001\,$b.201)"; done
ffmpeg -nostdin -v error -f lavfi -i "aevalsrc=0.45*sgn(sin(2*PI*40*t))*(0$gate):d=$length_s:s=44100" \
  -c:a pcm_s16le "$RB_WORK/bursts.wav" || rb_fail "no burst track"

# At 320x180 the figures are drawn at a quarter of their size: the unswollen circle has radius
# 37.5, its spokes pointing inwards, and the rings start at 50. A burst's loudness (at most 45
# pixels, 17 at the first frame that reads it, a quarter of that here) swells it into the ring
# between 38.5 and 49.5, where otherwise only the tempo triangle's three lines pass (up to about
# 40 pixels; the swollen circle's spokes give 120 or more).
width=320 height=180 inner=38.5 outer=49.5 swollen=80
# Frames this small are drawn faster on the calling thread than on the driver's thread pool.
export LP_NUM_THREADS=0
for fps in "${rates[@]}"; do
  out="$RB_WORK/sync-$fps.mkv"
  render --size ${width}x$height --fps "$fps" --antialias 0 --overwrite "$RB_WORK/bursts.wav" "$out"
  [ "$RENDER_CODE" = 0 ] || rb_fail "$fps fps: exit $RENDER_CODE"
  ffmpeg -nostdin -v error -i "$out" -map 0:v -f rawvideo -pix_fmt gray - |
    "$FRAME_ANNULUS" $width $height $inner $outer >"$RB_WORK/counts-$fps" ||
    rb_fail "$fps fps: cannot read the frames back"
  # The frames where the circle is swollen after being unswollen: where each burst shows.
  awk -v s=$swollen '$1 > s && !on { printf "%d ", NR - 1 } { on = $1 > s }' "$RB_WORK/counts-$fps" \
    >"$RB_WORK/onsets"
  expected=""
  for b in "${bursts[@]}"; do expected="$expected$((b * fps + 2)) "; done
  [ "$(cat "$RB_WORK/onsets")" = "$expected" ] ||
    rb_fail "$fps fps: the circle swells in frames $(cat "$RB_WORK/onsets")not $expected"
  echo "$fps fps: swells in frames $expected: ok"
done
