#!/usr/bin/env bash
# The sound server is killed mid-track: the picture goes on moving, and the program still ends
# by itself when the track would have ended, exit code 0. The program plays on a PulseAudio
# daemon of this test's own (the shared one of the test environment must live on).
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}"
command -v import >/dev/null && command -v compare >/dev/null || rb_fail "ImageMagick is missing"

track_seconds=6
kill_after_seconds=2
# A kick at 120 beats per minute over a quiet tone: the tempo makes every figure turn.
ffmpeg -nostdin -v error -y -f lavfi \
  -i "aevalsrc='0.9*sin(2*PI*80*t)*lt(mod(t,0.5),0.06)+0.1*sin(2*PI*440*t)':s=44100:d=$track_seconds" \
  -ac 2 "$RB_WORK/track.wav" || rb_fail "could not generate the track"

rb_pulseaudio_start "$RB_WORK/pulse" doomed || rb_fail "own sound server did not start"
pulse_pid=$RB_PULSE_PID
_rb_pids+=("$pulse_pid")

rb_start "PULSE_SERVER=$RB_PULSE_SERVER" "$RINGBEAT_BIN"
rb_wait_program_window 15 >/dev/null
rb_root_children >"$RB_WORK/before"
rb_choose_file "$RB_WORK/track.wav"
confirmed_ns=$RB_CHOSEN_NS
window=$(rb_wait_new_window "$RB_WORK/before" 10)

# Picture changes over half a second, before and after the kill.
pixels_changed() {  # pixels_changed NAME: prints how many pixels differ across 0.5 s
  import -window "$window" -depth 8 "ppm:$RB_WORK/$1-a.ppm" 2>/dev/null || return 1
  sleep 0.5
  import -window "$window" -depth 8 "ppm:$RB_WORK/$1-b.ppm" 2>/dev/null || return 1
  compare -metric AE "$RB_WORK/$1-a.ppm" "$RB_WORK/$1-b.ppm" null: 2>&1
  return 0  # compare exits 1 when the pictures differ
}
sleep $((kill_after_seconds - 1))
before=$(pixels_changed before) || rb_fail "no window to take a picture of"
echo "pixels changed in 0.5 s before the kill: $before"
kill -KILL "$pulse_pid"
wait "$pulse_pid" 2>/dev/null
killed_ns=$(date +%s%N)
sleep 0.5
errors=()
rb_running || errors+=("the program ended with the sound server")
changed=$(pixels_changed after) || errors+=("the window went away")
echo "pixels changed in 0.5 s after the kill: $changed"
[[ $changed =~ ^[0-9]+$ ]] && [ "$changed" -gt 0 ] || errors+=("the picture stood still")

rb_wait_exit $((track_seconds + 15))
echo "ended $(((RB_EXIT_NS - killed_ns) / 1000000)) ms after the kill"
[ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
[ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout '$(rb_stdout_lines)'")
rb_check_track_end "$confirmed_ns" $((track_seconds * 1000)) || errors+=("$RB_TRACK_END_PROBLEM")
[ ${#errors[@]} -eq 0 ] || rb_fail "$(printf '%s; ' "${errors[@]}")"
echo "ok"
