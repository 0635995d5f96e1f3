#!/usr/bin/env bash
# The real program draws about 50 frames a second while a track plays: every frame shown is
# counted by a preloaded glXSwapBuffers (swap_counter), and the rate over the track, start-up
# and end left out, must lie between the bounds below. A program that draws a few frames a
# second, or one that spins without its frame pause, fails.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}" "${SWAP_COUNTER:?}"

track_seconds=6
# A 20 ms pause plus the drawing: just under 50 where drawing is quick, 37 to 41 with the
# software renderer of a busy test machine. Above 51 the pause is gone; below 25 is no longer
# "about 50".
min_fps=25 max_fps=51
ffmpeg -nostdin -v error -y -f lavfi -i "anoisesrc=c=pink:a=0.3:d=$track_seconds:r=44100" -ac 2 \
  "$RB_WORK/track.wav" || rb_fail "could not generate the track"

# rate NAME: the frames a second (x 10) in the middle of the run logged in $RB_WORK/NAME, from
# 1 s after the first frame to 1 s before the last.
rate() {
  [ -s "$RB_WORK/$1" ] || rb_fail "$1: no frame was counted (was the counter preloaded?)"
  local frames span_us
  read -r frames span_us < <(awk 'NR == 1 { first = $1 } { t[NR] = $1 } END {
      from = first + 1000000; to = t[NR] - 1000000; n = 0; a = 0; b = 0
      for (i = 1; i <= NR; i++) if (t[i] >= from && t[i] <= to) { if (!n) a = t[i]; b = t[i]; n++ }
      print n, b - a }' "$RB_WORK/$1")
  [ "$frames" -ge 2 ] && [ "$span_us" -gt 0 ] || rb_fail "$1: too few frames to time: $frames"
  local fps_x10=$(((frames - 1) * 10000000 / span_us))
  echo "$1: frames_per_second=$((fps_x10 / 10)).$((fps_x10 % 10)) ($(wc -l <"$RB_WORK/$1") frames in all)" >&2
  [ "$fps_x10" -ge $((min_fps * 10)) ] || rb_fail "$1: below $min_fps frames a second"
  [ "$fps_x10" -le $((max_fps * 10)) ] || rb_fail "$1: above $max_fps frames a second"
  echo "$fps_x10"
}

rb_start "LD_PRELOAD=$SWAP_COUNTER" "RB_SWAP_LOG=$RB_WORK/swaps" "$RINGBEAT_BIN"
rb_wait_program_window 15 >/dev/null
rb_choose_file "$RB_WORK/track.wav"
rb_wait_exit $((track_seconds + 15))
[ "$RB_EXIT_CODE" = 0 ] || rb_fail "exit code $RB_EXIT_CODE"
plain=$(rate swaps)

# The window's bold look (wide, smoothed lines, as a video draws them) keeps the same pace, about
# 50 a second. How fast it draws beside the plain lines is a benchmark's question, not this
# test's: with the CPUs busy both are bound by the drawing, and a ratio of the two then measured
# the load (0.78 under TSan beside stress-ng, against 0.95 on a quieter machine).
printf '[window]\nline-width=3\nantialias=true\n' >"$RB_WORK/bold.conf"
rb_start "LD_PRELOAD=$SWAP_COUNTER" "RB_SWAP_LOG=$RB_WORK/bold-swaps" "$RINGBEAT_BIN" \
  --config "$RB_WORK/bold.conf" "$RB_WORK/track.wav"
rb_wait_exit $((track_seconds + 15))
[ "$RB_EXIT_CODE" = 0 ] || rb_fail "bold: exit code $RB_EXIT_CODE"
rate bold-swaps >/dev/null
echo "ok"
