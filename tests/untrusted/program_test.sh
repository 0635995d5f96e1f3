#!/usr/bin/env bash
# The real program, given files chosen in its dialog that name other files or addresses: a
# playlist named .mp3, a concat list named .ogg, an image named .mp3, and a file literally named
# "concat:a.wav|b.wav". Each is refused with the notice (second stdout line 6) or, for
# the last when it is a real WAV, plays as that file alone; in every case the only file opened
# in its folder is the chosen one (inotify) and the loopback listener is never contacted.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
[ -n "${RINGBEAT_BIN:-}" ] || rb_fail "RINGBEAT_BIN is not set (ringbeat not built)"
: "${SIGNAL_MATCH:?}" "${UNTRUSTED_LISTEN:?}"
command -v inotifywait >/dev/null || rb_fail "inotifywait is missing (scripts/install-deps.sh test)"
command -v ffmpeg >/dev/null || rb_fail "ffmpeg is missing (scripts/install-deps.sh test)"

notice="Chybný nebo žádný soubor"
max_exit_latency_ms=1000  # after the last sample of the chosen file was heard
# The race detector watches the exit for another second (its atexit_sleep_ms).
[ "$(rb_sanitizer "$RINGBEAT_BIN")" = thread ] && max_exit_latency_ms=2000

"$UNTRUSTED_LISTEN" >"$RB_WORK/listen.out" &
listen_pid=$!
_rb_pids+=("$listen_pid")
rb_poll 5 test -s "$RB_WORK/listen.out"
port=$(head -n1 "$RB_WORK/listen.out")
[[ $port =~ ^[0-9]+$ ]] || rb_fail "the listener gave no port"
address="http://127.0.0.1:$port"

# setup_CASE DIR: writes the chosen file and what it names into DIR.
setup_playlist() {
  "$SIGNAL_MATCH" generate "$1/segment0.wav" 1 >/dev/null || return 1
  printf '#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n%s\n' \
    "#EXTINF:1.0," "$address/segment1.ts" "#EXTINF:1.0," segment0.wav "#EXT-X-ENDLIST" >"$1/song.mp3"
}
setup_concat_list() {
  "$SIGNAL_MATCH" generate "$1/a.wav" 1 >/dev/null && "$SIGNAL_MATCH" generate "$1/b.wav" 1 >/dev/null &&
    printf "ffconcat version 1.0\nfile 'a.wav'\nfile 'b.wav'\n" >"$1/mix.ogg"
}
setup_image() {
  ffmpeg -nostdin -v error -f lavfi -i color=c=red:s=16x16 -frames:v 1 -f image2 -c:v png \
    "$1/cover.mp3"
}
setup_concat_name_junk() {
  "$SIGNAL_MATCH" generate "$1/a.wav" 1 >/dev/null && "$SIGNAL_MATCH" generate "$1/b.wav" 1 >/dev/null &&
    printf 'these are notes, not audio\n' >"$1/concat:a.wav|b.wav"
}
setup_concat_name_wav() {  # the two named files are 3 s each; the file itself 1 s
  "$SIGNAL_MATCH" generate "$1/a.wav" 3 >/dev/null && "$SIGNAL_MATCH" generate "$1/b.wav" 3 >/dev/null &&
    "$SIGNAL_MATCH" generate "$1/concat:a.wav|b.wav" 1 >/dev/null
}

# case ; setup ; chosen file ; outcome: refused or plays (";" as names hold "|")
cases=(
  "HLS playlist named .mp3;setup_playlist;song.mp3;refused"
  "concat list named .ogg;setup_concat_list;mix.ogg;refused"
  "PNG image named .mp3;setup_image;cover.mp3;refused"
  "junk named concat:a.wav|b.wav;setup_concat_name_junk;concat:a.wav|b.wav;refused"
  "WAV named concat:a.wav|b.wav;setup_concat_name_wav;concat:a.wav|b.wav;plays"
)

# watch_start DIR: records every file opened or read in DIR into $RB_WORK/opened.log.
watch_start() {
  : >"$RB_WORK/watch.err"
  inotifywait -m -e open,access --format '%e %f' "$1" >"$RB_WORK/opened.log" 2>"$RB_WORK/watch.err" &
  watch_pid=$!
  _rb_pids+=("$watch_pid")
  rb_poll 5 grep -q 'Watches established' "$RB_WORK/watch.err" || rb_fail "inotifywait did not start: $(cat "$RB_WORK/watch.err")"
}
# watch_stop: ends the watch and prints the names of the files that were opened, one a line.
# Folder events are left out: the dialog lists the folder itself.
watch_stop() {
  sleep 0.2  # events still on their way
  kill "$watch_pid" 2>/dev/null
  wait "$watch_pid" 2>/dev/null
  grep -v '^[A-Z_,]*ISDIR' "$RB_WORK/opened.log" | cut -d' ' -f2- | sort -u
}

# listener_contacts: how many connections and datagrams the listener has had so far.
listener_contacts() {
  local lines
  lines=$(wc -l <"$RB_WORK/listen.out")
  kill -USR1 "$listen_pid"
  rb_poll -i 0.02 2 listener_lines_above "$lines" || rb_fail "the listener did not answer"
  tail -n1 "$RB_WORK/listen.out"
}
listener_lines_above() {  # listener_lines_above N: has the listener written more than N lines?
  [ "$(wc -l <"$RB_WORK/listen.out")" -gt "$1" ]
}

check_code() {  # WANT VALUE: is VALUE "0" or a non-zero integer as wanted?
  [[ $2 =~ ^-?[0-9]+$ ]] || return 1
  if [ "$1" = 0 ]; then [ "$2" = 0 ]; else [ "$2" != 0 ]; fi
}

rb_record_start
failures=0
n=0
contacts_before=0
for entry in "${cases[@]}"; do
  IFS=";" read -r name setup chosen outcome <<<"$entry"
  n=$((n + 1))
  dir="$RB_WORK/case$n"
  mkdir -p "$dir"
  "$setup" "$dir" || rb_fail "case '$name': setup failed"
  errors=()

  watch_start "$dir"
  mark=$(rb_recorded_frames)
  rb_start "$RINGBEAT_BIN"
  rb_wait_program_window 15 >/dev/null
  rb_root_children >"$RB_WORK/before"
  rb_choose_file "$dir/$chosen"
  confirmed_ns=$RB_CHOSEN_NS
  if [ "$outcome" = refused ]; then
    box=$(rb_wait_window_named "$notice" 10)
    sleep 0.3  # a window opened against the refusal would show by now
    new_windows=$(rb_new_viewable_windows "$RB_WORK/before" | tr '\n' ' ')
    [ "$new_windows" = "$box " ] || errors+=("new windows: $new_windows(want only the notice)")
    rb_focus "$box"
    rb_keys Return
    rb_wait_exit 10
  else
    # The window only has to come: a 1 s track can end, and take it along, as it comes.
    window=$(rb_wait_window_shown "$RB_WORK/before" 10)
    rb_wait_exit 15
    frames_at_exit=$(rb_recorded_frames)
  fi
  opened=$(watch_stop | tr '\n' ' ')

  mapfile -t lines <"$RB_WORK/stdout"
  [ ${#lines[@]} -eq 2 ] || errors+=("stdout has ${#lines[@]} lines: ${lines[*]}")
  check_code 0 "${lines[0]:-}" || errors+=("first line '${lines[0]:-}'")
  if [ "$outcome" = refused ]; then
    # Not opened, so the play call has no stream (audio/engine.h: 6).
    [ "${lines[1]:-}" = 6 ] || errors+=("second line '${lines[1]:-}' (want 6, a refusal)")
  else
    check_code 0 "${lines[1]:-}" || errors+=("second line '${lines[1]:-}' (want it played)")
    sleep 0.3  # the recorder catches up
    tail -c +$((mark * 2 + 1)) "$RB_RECORDING" >"$RB_WORK/case.raw"
    match=$("$SIGNAL_MATCH" compare "$dir/$chosen" "$RB_WORK/case.raw")
    match_rc=$?
    source_end=$(sed -n 's/^source_end=//p' <<<"$match")
    if [ "$match_rc" != 0 ] || [ -z "$source_end" ]; then
      errors+=("the recording does not hold the chosen file whole")
    else
      # Two more files played after it would end the run seconds late.
      latency_ms=$(((frames_at_exit - mark - source_end) * 1000 / RB_RATE_HZ))
      echo "case '$name': exit_after_track_end_ms=$latency_ms"
      rb_check_track_end "$confirmed_ns" 1000 || errors+=("$RB_TRACK_END_PROBLEM")
      [ "$latency_ms" -le "$max_exit_latency_ms" ] || errors+=("ended $latency_ms ms after its end")
    fi
  fi
  [ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
  [ "$opened" = "$chosen " ] || errors+=("files opened: $opened(want only '$chosen')")
  total=$(listener_contacts)
  contacts=$((total - contacts_before))
  contacts_before=$total
  [ "$contacts" = 0 ] || errors+=("the loopback listener had $contacts contact(s)")

  rb_case_report "case '$name'" "${lines[*]}; opened: $opened; listener contacts: $contacts" \
    "$RB_WORK/stderr"
done
rb_record_stop
[ "$failures" -eq 0 ] || rb_fail "$failures case(s) failed"
