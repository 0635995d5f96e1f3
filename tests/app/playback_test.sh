#!/usr/bin/env bash
# A file picked in the real dialog plays: stdout is "0" and "0", the window is 1280 x 720 at
# (200, 200) with an empty title, the sink's monitor holds the whole file with no gap, and the
# program ends by itself, exit code 0, within about a second of the track's end.
. "$(dirname "$0")/lib.sh"
rb_require_test_env
[ -n "${RINGBEAT_BIN:-}" ] || rb_fail "RINGBEAT_BIN is not set (ringbeat not built)"
: "${SIGNAL_MATCH:?}"

track_seconds=3
max_exit_latency_ms=1000  # after the last sample was heard
"$SIGNAL_MATCH" generate "$RB_WORK/noise.wav" "$track_seconds" || rb_fail "generate"

rb_record_start
rb_start "$RINGBEAT_BIN"
rb_wait_program_window 15 >/dev/null
rb_root_children >"$RB_WORK/before"  # the dialog's windows are old from here on
rb_choose_file "$RB_WORK/noise.wav"
confirmed_ns=$(date +%s%N)

window=$(rb_wait_new_window "$RB_WORK/before" 10)
sleep 0.2  # anything else the program opens would show by now
new_windows=$(rb_new_viewable_windows "$RB_WORK/before" | tr '\n' ' ')
geometry=$(rb_window_geometry "$window")
title=$(rb_window_title "$window") || title="(no title property)"

rb_wait_exit $((track_seconds + 10))
frames_at_exit=$(rb_recorded_frames)
sleep 0.3
rb_record_stop

errors=()
[ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout is not 0 and 0: '$(rb_stdout_lines)'")
[ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
[ "$new_windows" = "$window " ] || errors+=("new windows: $new_windows(want only $window)")
[ "$geometry" = 1280x720+200+200 ] || errors+=("window geometry $geometry")
[ -z "$title" ] || errors+=("window title '$title'")

match=$("$SIGNAL_MATCH" compare "$RB_WORK/noise.wav" "$RB_RECORDING")
match_rc=$?
echo "$match"
[ "$match_rc" = 0 ] || errors+=("the recording does not hold the file whole")
source_end=$(sed -n 's/^source_end=//p' <<<"$match")
if [ -n "$source_end" ] && [ "$match_rc" = 0 ]; then
  latency_ms=$(((frames_at_exit - source_end) * 1000 / RB_RATE_HZ))
  echo "exit_after_track_end_ms=$latency_ms"
  echo "exit_after_confirm_ms=$(((RB_EXIT_NS - confirmed_ns) / 1000000))"
  # The recorder runs some tens of ms behind the sink, so a small negative value is an exit
  # right at the end; a large one is an exit before the end was heard.
  [ "$latency_ms" -ge -100 ] || errors+=("ended ${latency_ms#-} ms before the track's end")
  [ "$latency_ms" -le "$max_exit_latency_ms" ] || errors+=("ended $latency_ms ms after the end")
fi

[ ${#errors[@]} -eq 0 ] || rb_fail "$(printf '%s; ' "${errors[@]}")"
echo "ok"
