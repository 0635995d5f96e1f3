#!/usr/bin/env bash
# A file picked in the real dialog plays: stdout is "0" and "0", the window is 1280 x 720 at
# (200, 200) with an empty title, the sink's monitor holds the whole file with no gap, and the
# program ends by itself, exit code 0, within about a second of the track's end. Also for a
# file whose name is not UTF-8: the path goes through as the file system's bytes.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
[ -n "${RINGBEAT_BIN:-}" ] || rb_fail "RINGBEAT_BIN is not set (ringbeat not built)"
: "${SIGNAL_MATCH:?}"

max_exit_latency_ms=1000  # after the last sample was heard
# The race detector watches the exit for another second (its atexit_sleep_ms) before the
# process ends.
[ "$(rb_sanitizer "$RINGBEAT_BIN")" = thread ] && max_exit_latency_ms=2000

# Byte 0xe9 alone is not UTF-8; with file names declared Latin-1 the dialog shows it as "é",
# which is what gets pasted.
mkdir -p "$RB_WORK/songs"
latin1_file=$(printf '%s/songs/caf\xe9.wav' "$RB_WORK")

# case | seconds (more for a sanitized program: rb_window_track_seconds) | file | text to paste
# in the dialog | extra environment. 3 s at least: with the other tests beside it, even an
# unsanitized program showed its window 0.5 s into a 1 s track, which ended before the checks.
cases=(
  "3 s of noise|3|$RB_WORK/songs/noise.wav|$RB_WORK/songs/noise.wav|"
  "name not UTF-8|3|$latin1_file|$RB_WORK/songs/café.wav|G_FILENAME_ENCODING=ISO-8859-1"
)

rb_record_start
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name seconds file pasted extra <<<"$entry"
  seconds=$(rb_window_track_seconds "$seconds")  # its window is looked at
  # At the sink's rate: the recording then matches sample for sample, with nothing resampled.
  "$SIGNAL_MATCH" generate "$file" "$seconds" --rate "$RB_RATE_HZ" || rb_fail "generate $file"
  env_args=()
  [ -n "$extra" ] && env_args=("$extra")
  mark=$(rb_recorded_frames)  # the case's part of the recording starts here

  rb_start "${env_args[@]}" "$RINGBEAT_BIN"
  rb_wait_program_window 15 >/dev/null
  rb_root_children >"$RB_WORK/before"  # the dialog's windows are old from here on
  rb_choose_file "$pasted"
  confirmed_ns=$RB_CHOSEN_NS

  window=$(rb_wait_new_window "$RB_WORK/before" 10)
  sleep 0.2  # anything else the program opens would show by now
  new_windows=$(rb_new_viewable_windows "$RB_WORK/before" | tr '\n' ' ')
  geometry=$(rb_window_geometry "$window")
  title=$(rb_window_title "$window") || title="(no title property)"

  rb_wait_exit $((seconds + 10))
  frames_at_exit=$(rb_recorded_frames)
  sleep 0.3  # the recorder catches up

  errors=()
  [ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout is not 0 and 0: '$(rb_stdout_lines)'")
  [ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
  [ "$new_windows" = "$window " ] || errors+=("new windows: $new_windows(want only $window)")
  [ "$geometry" = 1280x720+200+200 ] || errors+=("window geometry $geometry")
  [ -z "$title" ] || errors+=("window title '$title'")

  tail -c +$((mark * 2 + 1)) "$RB_RECORDING" >"$RB_WORK/case.raw"
  match=$("$SIGNAL_MATCH" compare "$file" "$RB_WORK/case.raw")
  match_rc=$?
  echo "case '$name':"$'\n'"$match"
  source_end=$(sed -n 's/^source_end=//p' <<<"$match")
  if [ "$match_rc" != 0 ] || [ -z "$source_end" ]; then
    errors+=("the recording does not hold the file whole")
  else
    latency_ms=$(((frames_at_exit - mark - source_end) * 1000 / RB_RATE_HZ))
    echo "exit_after_track_end_ms=$latency_ms"
    echo "exit_after_confirm_ms=$(((RB_EXIT_NS - confirmed_ns) / 1000000))"
    # The recorder runs some tens of ms behind the sink, so a small negative value is an exit
    # right at the end; a large one is an exit before the end was heard.
    [ "$latency_ms" -ge -100 ] || errors+=("ended ${latency_ms#-} ms before the track's end")
    [ "$latency_ms" -le "$max_exit_latency_ms" ] || errors+=("ended $latency_ms ms after the end")
    rb_check_track_end "$confirmed_ns" $((seconds * 1000)) || errors+=("$RB_TRACK_END_PROBLEM")
  fi

  rb_case_report "case '$name'"
done
rb_record_stop
[ "$failures" -eq 0 ] || rb_fail "$failures playback case(s) failed"
