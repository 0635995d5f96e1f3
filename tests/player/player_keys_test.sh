#!/usr/bin/env bash
# The player's keys in the window, against the recording of the test sink's monitor:
#  - Space pauses: the program's stream is corked, the sound stops, the frames drawn while
#    paused are identical; k resumes, and the recording, its silence left out, goes on at the
#    sample where it stopped (signal_match pieces: two pieces, within a frame, 20 ms); t while
#    paused draws the held picture once in the next theme, which then holds again;
#  - Right seeks 5 s on: the sound after it is the file 5 s further on, within 20 ms;
#  - Down and 0 step the stream's volume, and `pactl list sink-inputs` shows each step.
# The track then plays to its end: exit 0, stdout "0" and "0".
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
[ -n "${RINGBEAT_BIN:-}" ] || rb_fail "RINGBEAT_BIN is not set (ringbeat not built)"
: "${SIGNAL_MATCH:?}" "${KEY_PROBE:?}"

# The program's sink input, as pactl shows it ("Sink Input #N" to the next).
sink_input() {
  pactl list sink-inputs | awk -v pid="$RB_PID" '
    /^Sink Input #/ { if (mine) exit; block = "" }
    { block = block $0 "\n" }
    $0 ~ "application.process.id = \"" pid "\"" { mine = 1 }
    END { if (mine) printf "%s", block }'
}
corked_is() { sink_input | grep -q "Corked: $1"; }
volume_is() { sink_input | grep -E "^\s*Volume:" | grep -q " $1% "; }

# pieces_of FILE FROM_FRAME: the recording from FROM_FRAME on, cut into pieces of FILE.
pieces_of() {
  tail -c +$(($2 * 2 + 1)) "$RB_RECORDING" >"$RB_WORK/part.raw"
  "$SIGNAL_MATCH" pieces "$1" "$RB_WORK/part.raw"
}

# The stream resumes at the frame where the server stopped taking data; the null sink's
# monitor loses some of what the sink had rendered ahead at the cork (120 frames, 2.7 ms, alone;
# 335 frames with three other tests beside it), so the bound is one frame's 20 ms.
max_resume_jump=$((RB_RATE_HZ / 50))

rb_record_start
failures=0
fail_case() {
  echo "case '$1' FAILED: $2" >&2
  failures=$((failures + 1))
}

play_file() {  # SECONDS FILE: generates and starts it; sets window and mark
  "$SIGNAL_MATCH" generate "$2" "$1" --rate "$RB_RATE_HZ" || rb_fail "generate $2"
  mark=$(rb_recorded_frames)
  rb_root_children >"$RB_WORK/before"
  rb_start LSAN_OPTIONS=print_suppressions=0 "$RINGBEAT_BIN" "$2"
  window=$(rb_wait_new_window "$RB_WORK/before" 10)
  rb_focus "$window"
}

finish() {  # NAME: waits for the end and checks it
  rb_wait_exit 60
  [ "$RB_EXIT_CODE" = 0 ] || fail_case "$1" "exit code $RB_EXIT_CODE"
  [ "$(rb_stdout_lines)" = $'0\n0' ] || fail_case "$1" "stdout is not 0 and 0: $(rb_stdout_lines)"
  sleep 0.3  # the recorder catches up
}

# --- Pause and resume ------------------------------------------------------------------------
seconds=$(rb_window_track_seconds 6)
file=$RB_WORK/pause.wav
play_file "$seconds" "$file"
sleep 1.5
pressed=$("$KEY_PROBE" space) || rb_fail "key_probe space"
at_key=$(rb_recorded_frames)
rb_poll 2 corked_is yes || fail_case pause "the stream is not corked: $(sink_input)"
sleep 0.5  # a frame begun before the key has been drawn
import -window "$window" "$RB_WORK/paused1.png"
sleep 0.7
import -window "$window" "$RB_WORK/paused2.png"
differing=$(compare -metric AE "$RB_WORK/paused1.png" "$RB_WORK/paused2.png" null: 2>&1)
echo "pixels_differing_while_paused=$differing"
[ "$differing" = 0 ] || fail_case pause "frames drawn while paused differ in $differing pixels"
# t while paused: the held picture drawn once in the next theme, and held again.
"$KEY_PROBE" t >/dev/null || rb_fail "key_probe t"
sleep 0.5
import -window "$window" "$RB_WORK/paused3.png"
sleep 0.5
import -window "$window" "$RB_WORK/paused4.png"
retheme=$(compare -metric AE "$RB_WORK/paused2.png" "$RB_WORK/paused3.png" null: 2>&1)
held=$(compare -metric AE "$RB_WORK/paused3.png" "$RB_WORK/paused4.png" null: 2>&1)
echo "pixels_changed_by_t_while_paused=$retheme"
[ "$retheme" != 0 ] || fail_case pause "t while paused left the picture as it was"
[ "$held" = 0 ] || fail_case pause "after t the paused frames differ in $held pixels"
"$KEY_PROBE" k >/dev/null || rb_fail "key_probe k"
rb_poll 2 corked_is no || fail_case resume "the stream is still corked"
finish pause
pieces=$(pieces_of "$file" "$mark")
echo "$pieces"
if [ "$(wc -l <<<"$pieces")" != 2 ]; then
  fail_case pause "the recording is not two pieces of the file"
else
  read -r _ b1 e1 s1 c1 <<<"$(sed -n 1p <<<"$pieces")"
  read -r _ b2 e2 s2 c2 <<<"$(sed -n 2p <<<"$pieces")"
  jump=$((s2 - (s1 + e1 - b1)))
  echo "resume_jump_frames=$jump"
  echo "sound_after_pause_key_ms=$(((mark + e1 - at_key) * 1000 / RB_RATE_HZ))"
  echo "pause_silence_ms=$(((b2 - e1) * 1000 / RB_RATE_HZ))"
  [ "${jump#-}" -le "$max_resume_jump" ] || fail_case pause "resumed $jump frames away from where it stopped"
  [ $((s2 + e2 - b2)) -ge $((seconds * RB_RATE_HZ - RB_RATE_HZ / 50)) ] ||
    fail_case pause "the second piece does not reach the file's end"
fi

# --- Seek and volume -------------------------------------------------------------------------
seconds=$(rb_window_track_seconds 12)
file=$RB_WORK/seek.wav
play_file "$seconds" "$file"
sleep 1.5
"$KEY_PROBE" Right >/dev/null || rb_fail "key_probe Right"
steps=("Down|98" "Down|96" "Down|94" "0|96")
for entry in "${steps[@]}"; do
  IFS='|' read -r key want <<<"$entry"
  "$KEY_PROBE" "$key" >/dev/null || rb_fail "key_probe $key"
  rb_poll 2 volume_is "$want" || fail_case volume "after $key: not $want% in $(sink_input | grep Volume:)"
done
echo "volume_after_steps=$(sink_input | grep -E '^\s*Volume:' | sed 's/^\s*//')"
finish seek
pieces=$(pieces_of "$file" "$mark")
echo "$pieces"
if [ "$(wc -l <<<"$pieces")" != 2 ]; then
  fail_case seek "the recording is not two pieces of the file"
else
  read -r _ b1 e1 s1 c1 <<<"$(sed -n 1p <<<"$pieces")"
  read -r _ b2 e2 s2 c2 <<<"$(sed -n 2p <<<"$pieces")"
  jump=$((s2 - (s1 + e1 - b1)))
  jump_ms=$((jump * 1000 / RB_RATE_HZ))
  echo "seek_jump_ms=$jump_ms"
  echo "seek_silence_ms=$(((b2 - e1) * 1000 / RB_RATE_HZ))"
  [ "$jump_ms" -ge 4980 ] && [ "$jump_ms" -le 5020 ] || fail_case seek "the seek jumped $jump_ms ms, not 5 s"
fi

rb_record_stop
[ "$failures" -eq 0 ] || rb_fail "$failures case(s) failed"
