#!/usr/bin/env bash
# A file named on the command line plays without any dialog: stdout "0" and "0", the window at
# 1280 x 720 + (200, 200), the whole file on the sink, the end by itself, exit 0. Also for a
# name with spaces, quotes and a byte that is not UTF-8, and for a relative name that starts
# with "-" given after "--" behind a freeglut option. A missing file, a text file, a damaged
# file and an empty name give the notice, "0", "6" and their reason on stderr; a wrong command line gives the usage on stderr and exit 2, --help the
# usage on stdout and exit 0, neither opening a window.
. "$(dirname "$0")/../../lib/e2e.sh"
rb_require_test_env
[ -n "${RINGBEAT_BIN:-}" ] || rb_fail "RINGBEAT_BIN is not set (ringbeat not built)"
: "${SIGNAL_MATCH:?}"

notice="Chybný nebo žádný soubor"
max_exit_latency_ms=1000  # after the last sample was heard
[ "$(rb_sanitizer "$RINGBEAT_BIN")" = thread ] && max_exit_latency_ms=2000

songs=$RB_WORK/songs
mkdir -p "$songs"
odd_name=$(printf '%s/it'"'"'s "a" caf\xe9 song.wav' "$songs")
# Long enough for the window to be looked at (rb_window_track_seconds). At the sink's own rate,
# so that the recording compares sample for sample.
track_seconds=$(rb_window_track_seconds 3)
"$SIGNAL_MATCH" generate "$odd_name" "$track_seconds" --rate "$RB_RATE_HZ" || rb_fail "generate"
"$SIGNAL_MATCH" generate "$songs/-dash.wav" "$track_seconds" --rate "$RB_RATE_HZ" || rb_fail "generate"
printf 'these are notes, not audio\n' >"$songs/notes.mp3"

failures=0
report() {  # NAME: prints ok or the collected errors
  rb_case_report "case '$1'" "" "$RB_WORK/stderr"
}

# --- Files that play: case | file | arguments (one a line, FILE standing for the file) -------
play_cases=(
  "spaces, quotes, not UTF-8|$odd_name|FILE"
  "after --, starting with -, behind -display|$songs/-dash.wav|-display"$'\n'"$DISPLAY"$'\n'"--"$'\n'"-dash.wav"
)
cd "$songs" || rb_fail "cd"
rb_record_start
for entry in "${play_cases[@]}"; do
  IFS='|' read -r -d '' name file arg_text <<<"$entry"
  arg_text=${arg_text%$'\n'}
  args=()
  while IFS= read -r arg; do args+=("${arg/#FILE/$file}"); done <<<"$arg_text"
  mark=$(rb_recorded_frames)
  rb_root_children >"$RB_WORK/before"
  started_ns=$(date +%s%N)
  rb_start "$RINGBEAT_BIN" "${args[@]}"
  window=$(rb_wait_new_window "$RB_WORK/before" 10)
  sleep 0.2  # anything else the program opens would show by now
  new_windows=$(rb_new_viewable_windows "$RB_WORK/before" | tr '\n' ' ')
  # GTK's dialog would carry the program's pid; so does the window, which is left out.
  dialogs=$(xdotool search --onlyvisible --pid "$RB_PID" 2>/dev/null | grep -vx "$((window))" | tr '\n' ' ')
  geometry=$(rb_window_geometry "$window")
  rb_wait_exit 12
  frames_at_exit=$(rb_recorded_frames)
  sleep 0.3  # the recorder catches up

  errors=()
  [ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout is not 0 and 0: '$(rb_stdout_lines)'")
  [ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
  [ -z "$dialogs" ] || errors+=("a window of the program's own (a dialog?): $dialogs")
  [ "$new_windows" = "$window " ] || errors+=("new windows: $new_windows(want only $window)")
  [ "$geometry" = 1280x720+200+200 ] || errors+=("window geometry $geometry")
  tail -c +$((mark * 2 + 1)) "$RB_RECORDING" >"$RB_WORK/case.raw"
  match=$("$SIGNAL_MATCH" compare "$file" "$RB_WORK/case.raw")
  match_rc=$?
  source_end=$(sed -n 's/^source_end=//p' <<<"$match")
  if [ "$match_rc" != 0 ] || [ -z "$source_end" ]; then
    errors+=("the recording does not hold the file whole")
  else
    latency_ms=$(((frames_at_exit - mark - source_end) * 1000 / RB_RATE_HZ))
    echo "case '$name': exit_after_track_end_ms=$latency_ms" \
      "exit_after_start_ms=$(((RB_EXIT_NS - started_ns) / 1000000))"
    [ "$latency_ms" -ge -100 ] || errors+=("ended ${latency_ms#-} ms before the track's end")
    [ "$latency_ms" -le "$max_exit_latency_ms" ] || errors+=("ended $latency_ms ms after the end")
  fi
  report "$name"
done
rb_record_stop

# --- Files it cannot play: the notice, "0" then 6 (the failed open leaves handle 0), and the
# reason on stderr as a line of its own -------------------------------------------------------
"$SIGNAL_MATCH" generate "$RB_WORK/whole.wav" 1 || rb_fail "generate"
ffmpeg -nostdin -loglevel error -i "$RB_WORK/whole.wav" -c:a flac "$RB_WORK/whole.flac" || rb_fail "flac"
head -c 3000 "$RB_WORK/whole.flac" >"$songs/cut short.flac"
missing="the file is missing, unreadable or not a regular file"
undecodable="the file is not decodable audio"
# case | file | what stderr says of it | its reason
refusals=(
  "missing file|$songs/nothing here.wav|$songs/nothing here.wav|$missing"
  "text file named .mp3|$songs/notes.mp3|$songs/notes.mp3|$undecodable"
  "damaged file|$songs/cut short.flac|$songs/cut short.flac|$undecodable"
  "empty name||\"\"|$missing"
)
for entry in "${refusals[@]}"; do
  IFS='|' read -r name file shown reason <<<"$entry"
  rb_root_children >"$RB_WORK/before"
  rb_start "$RINGBEAT_BIN" "$file"
  box=$(rb_wait_window_named "$notice" 10)
  sleep 0.3  # a window opened against the refusal would show by now
  new_windows=$(rb_new_viewable_windows "$RB_WORK/before" | tr '\n' ' ')
  errors=()
  [ "$new_windows" = "$box " ] || errors+=("new windows: $new_windows(want only the notice)")
  rb_focus "$box"
  rb_keys Return
  rb_wait_exit 10
  [ "$(rb_stdout_lines)" = $'0\n6' ] || errors+=("stdout is not 0 and 6: '$(rb_stdout_lines)'")
  [ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
  grep -qxF "$RINGBEAT_BIN: cannot play $shown: $reason" "$RB_WORK/stderr" ||
    errors+=("stderr does not say '$shown: $reason'")
  report "$name"
done

# --- The command line alone: case | exit code | stream the usage is on | arguments -----------
usage_cases=(
  "unknown option|2|stderr|--fullscreen"
  "option after a file|2|stderr|$songs/-dash.wav"$'\n'"-x"
  "--help|0|stdout|--help"
  "-display without its value|2|stderr|-display"
)
for entry in "${usage_cases[@]}"; do
  IFS='|' read -r -d '' name want_code stream arg_text <<<"$entry"
  mapfile -t args <<<"${arg_text%$'\n'}"
  rb_root_children >"$RB_WORK/before"
  rb_start "$RINGBEAT_BIN" "${args[@]}"
  rb_wait_exit 5
  sleep 0.2
  errors=()
  [ "$RB_EXIT_CODE" = "$want_code" ] || errors+=("exit code $RB_EXIT_CODE, want $want_code")
  grep -q '^Usage: .*ringbeat \[WINDOW-OPTION...\] \[--\] \[FILE|FOLDER...\]$' "$RB_WORK/$stream" ||
    errors+=("no usage line on $stream")
  other=stdout
  [ "$stream" = stdout ] && other=stderr
  [ ! -s "$RB_WORK/$other" ] || errors+=("$other is not empty: $(head -c 200 "$RB_WORK/$other")")
  [ -z "$(rb_new_viewable_windows "$RB_WORK/before")" ] || errors+=("a window was opened")
  report "$name"
done

[ "$failures" -eq 0 ] || rb_fail "$failures case(s) failed"
