#!/usr/bin/env bash
# Every way out is clean: SIGTERM, SIGINT and SIGHUP end a playing program as q does. Its cover
# art's private folder under XDG_RUNTIME_DIR is gone afterwards, the screen saver stand-in
# hears UnInhibit with the program's cookie (not only the program leaving the bus), and the
# exit code is the shell's for the signal (143, 130, 129; 0 after q).
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
[ -n "${RINGBEAT_BIN:-}" ] || rb_fail "RINGBEAT_BIN is not set (ringbeat not built)"
: "${SIGNAL_MATCH:?}" "${SCREEN_SAVER_STANDIN:?}"

rb_private_bus
export DBUS_SESSION_BUS_ADDRESS=$RB_BUS_ADDRESS
events=$RB_WORK/screensaver.log
"$SCREEN_SAVER_STANDIN" >"$events" 2>"$RB_WORK/standin.err" &
_rb_pids+=($!)
rb_poll 5 grep -qx ready "$events" || rb_fail "the stand-in did not start: $(cat "$RB_WORK/standin.err")"

# A track with a cover, so that the program writes the cover art's file.
"$SIGNAL_MATCH" generate "$RB_WORK/noise.wav" "$(rb_window_track_seconds 6)" --rate "$RB_RATE_HZ" ||
  rb_fail "generate"
convert -size 16x16 xc:orange "$RB_WORK/cover.png" || rb_fail "no cover picture"
song=$RB_WORK/song.flac
ffmpeg -nostdin -loglevel error -i "$RB_WORK/noise.wav" -i "$RB_WORK/cover.png" -map 0 -map 1 \
  -c:a flac -c:v copy -disposition:v attached_pic -metadata title="A Title" "$song" ||
  rb_fail "no tagged song"

failures=0
# case | how it is ended | exit code
cases=(
  "SIGTERM|TERM|143"
  "SIGINT|INT|130"
  "SIGHUP|HUP|129"
  "q|q|0"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name how want_code <<<"$entry"
  runtime=$RB_WORK/runtime-$name
  mkdir -m 700 "$runtime"
  mark=$(wc -l <"$events")
  rb_root_children >"$RB_WORK/before"
  rb_start XDG_RUNTIME_DIR="$runtime" LSAN_OPTIONS=print_suppressions=0 "$RINGBEAT_BIN" "$song"
  window=$(rb_wait_new_window "$RB_WORK/before" 10)
  errors=()
  cover_written() { [ -n "$(find "$runtime" -type f 2>/dev/null)" ]; }
  rb_poll 5 cover_written || errors+=("no cover art file under XDG_RUNTIME_DIR")
  if [ "$how" = q ]; then
    rb_focus "$window"
    rb_keys q
  else
    kill -s "$how" "$RB_PID"
  fi
  rb_wait_exit 10
  sleep 0.3  # the stand-in hears of the end
  after=$(tail -n +$((mark + 1)) "$events")
  [ "$RB_EXIT_CODE" = "$want_code" ] || errors+=("exit code $RB_EXIT_CODE, want $want_code")
  [ -z "$(ls -A "$runtime")" ] || errors+=("left under XDG_RUNTIME_DIR: $(find "$runtime" | tr '\n' ' ')")
  read -r _ sender cookie _ <<<"$(grep '^inhibit ' <<<"$after" | head -n1)"
  if [ -z "$cookie" ]; then
    errors+=("no Inhibit seen: $after")
  elif ! grep -qx "uninhibit $sender $cookie" <<<"$after"; then
    errors+=("no UnInhibit $cookie: $after")
  fi
  [ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout is not 0 and 0: $(rb_stdout_lines)")
  rb_case_report "case '$name'"
done
[ "$failures" -eq 0 ] || rb_fail "$failures case(s) failed"
echo "ending signals: all cases passed"
