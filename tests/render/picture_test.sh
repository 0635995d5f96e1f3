#!/usr/bin/env bash
# The real program draws the picture: a stereo file whose left channel is silent plays through
# the null sink; a screenshot of the window a second in shows the pulse circle at radius 150
# (loudness counts the first channel only) around (640, 360) and ring colours from radius 200 out.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}" "${PICTURE_CHECK:?}"
command -v ffmpeg >/dev/null || rb_fail "ffmpeg is missing (scripts/install-deps.sh test)"
command -v import >/dev/null || rb_fail "import (ImageMagick) is missing"

# Right channel only: pink noise and a loud 43 Hz tone, which lights the low ring lines and the
# spokes' spectrum value; the left channel is digital silence.
track="$RB_WORK/right_only.wav"
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "anoisesrc=c=pink:a=0.3:d=4:r=44100" \
  -f lavfi -i "aevalsrc=0.45*sin(2*PI*43*t):d=4:s=44100" \
  -filter_complex "[0][1]amix=inputs=2:normalize=0,pan=stereo|c0=0*c0|c1=c0" "$track" ||
  rb_fail "could not generate the track"

rb_start "$RINGBEAT_BIN"
rb_wait_program_window 15 >/dev/null
rb_root_children >"$RB_WORK/before"
rb_choose_file "$track"
window=$(rb_wait_new_window "$RB_WORK/before" 10)
sleep 1
import -window "$window" -depth 8 "ppm:$RB_WORK/shot.ppm" || rb_fail "screenshot failed"
"$PICTURE_CHECK" "$RB_WORK/shot.ppm"
check_rc=$?
rb_wait_exit 15
[ "$check_rc" = 0 ] || rb_fail "the picture is not as it must be"
[ "$RB_EXIT_CODE" = 0 ] || rb_fail "exit code $RB_EXIT_CODE"
echo "ok"
