#!/usr/bin/env bash
# The real program's pulse circle follows the loudness of the first channel: over a file whose
# first channel is a loud tone for 2 s and then a quiet one, screenshots taken all through the
# run show the circle swollen to 150 + 100 x RMS while it is loud and, later, back down near
# 150 once it is quiet. A meter stuck at 0, or stuck at its peak, fails.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}" "${PICTURE_CHECK:?}"
command -v ffmpeg >/dev/null || rb_fail "ffmpeg is missing (scripts/install-deps.sh test)"
command -v import >/dev/null || rb_fail "import (ImageMagick) is missing"

# First channel: a 220 Hz tone of amplitude 0.8 for 2 s (RMS 0.566: radius 206.6), then 0.1
# for 2 s (RMS 0.071: radius 157.1). Second channel: the picture test's pink noise and 43 Hz,
# which give the spokes their length.
track="$RB_WORK/loud_then_quiet.wav"
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "aevalsrc='if(lt(t,2),0.8,0.1)*sin(2*PI*220*t)':d=4:s=44100" \
  -f lavfi -i "anoisesrc=c=pink:a=0.3:d=4:r=44100" \
  -f lavfi -i "aevalsrc=0.45*sin(2*PI*43*t):d=4:s=44100" \
  -filter_complex "[1][2]amix=inputs=2:normalize=0[right];[0][right]join=inputs=2:channel_layout=stereo" \
  "$track" || rb_fail "could not generate the track"
loud_min=202 loud_max=211    # 206.6, give or take the picture's line ends
quiet_min=154 quiet_max=160  # 157.1

rb_start "$RINGBEAT_BIN"
rb_wait_program_window 15 >/dev/null
rb_root_children >"$RB_WORK/before"
rb_choose_file "$track"
window=$(rb_wait_new_window "$RB_WORK/before" 10)

# Screenshots until the window goes away with the program, with a pause after each: a
# screenshot holds the display, and the program draws only between them.
radii=()
start_ns=$(date +%s%N)
while timeout 5 import -window "$window" -depth 8 "ppm:$RB_WORK/shot.ppm" 2>/dev/null; do
  at_ms=$((($(date +%s%N) - start_ns) / 1000000))
  out=$("$PICTURE_CHECK" --pulse "$RB_WORK/shot.ppm")
  case $? in
    0) radii+=("$(sed -n 's/^pulse_radius=//p' <<<"$out")")
       echo "at ${at_ms} ms: pulse radius ${radii[-1]}" ;;
    1) echo "at ${at_ms} ms: no pulse circle" ;;  # before the first frame, or a torn one
    *) rb_fail "picture_check could not read the screenshot" ;;
  esac
  sleep 0.2
done
rb_wait_exit 15
[ "$RB_EXIT_CODE" = 0 ] || rb_fail "exit code $RB_EXIT_CODE"
[ "$(rb_stdout_lines)" = $'0\n0' ] || rb_fail "stdout '$(rb_stdout_lines)'"

# The first loud screenshot, then a quiet one after it.
phase=before
for r in "${radii[@]}"; do
  r=${r%.*}
  if [ "$phase" = before ] && [ "$r" -ge $loud_min ] && [ "$r" -le $loud_max ]; then
    phase=loud
  elif [ "$phase" = loud ] && [ "$r" -ge $quiet_min ] && [ "$r" -le $quiet_max ]; then
    phase=quiet
  fi
done
case $phase in
  before) rb_fail "no screenshot shows the circle swollen by the loud tone ($loud_min..$loud_max)" ;;
  loud) rb_fail "the circle did not come back down for the quiet tone ($quiet_min..$quiet_max)" ;;
esac
echo "ok"
