#!/usr/bin/env bash
# The sound server is killed mid-track and a new one starts on the same socket, as when PipeWire
# is restarted or a user runs `pulseaudio -k`: the sound comes back on the new server (found on
# its sink's monitor) within 2 s of it answering and plays on to the track's end, and the
# program still ends when the track does, exit code 0.
# Usage: server_restart_test.sh pulseaudio|pipewire (the kind of server killed and restarted).
. "$(dirname "$0")/../app/lib.sh"
. "$(dirname "$0")/../../scripts/sound-servers.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}"
kind=${1:?pulseaudio or pipewire}
command -v "$kind" >/dev/null || rb_skip "$kind is not installed"

track_seconds=7
kill_after_seconds=2
away_seconds=1
max_resume_ms=2000
sink=restarted
# A steady tone: any silence in it on the new server is the program's.
ffmpeg -nostdin -v error -y -f lavfi -i "sine=f=440:r=44100:d=$track_seconds" -ac 2 \
  "$RB_WORK/track.wav" || rb_fail "could not generate the track"

server_dir=$RB_WORK/server
server_pids=()
start_server() {  # starts the server on $server_dir with the null sink made default
  case $kind in
    pulseaudio)
      rb_pulseaudio_start "$server_dir" "$sink" || return 1
      server_pids=("$RB_PULSE_PID")
      server_address=$RB_PULSE_SERVER ;;
    pipewire)
      rb_pipewire_start "$server_dir" || return 1
      server_pids=("${RB_PIPEWIRE_PIDS[@]}")
      server_address=$RB_PIPEWIRE_PULSE_SERVER
      PULSE_SERVER=$server_address pactl load-module module-null-sink sink_name="$sink" >/dev/null &&
        PULSE_SERVER=$server_address pactl set-default-sink "$sink" ;;
  esac
  _rb_pids+=("${server_pids[@]}")
}
kill_server() {
  local pid
  for pid in "${server_pids[@]}"; do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
}

start_server || rb_fail "own $kind did not start"
rb_start "PULSE_SERVER=$server_address" "$RINGBEAT_BIN"
rb_wait_program_window 15 >/dev/null
rb_root_children >"$RB_WORK/before"
rb_choose_file "$RB_WORK/track.wav"
confirmed_ns=$RB_CHOSEN_NS
rb_wait_new_window "$RB_WORK/before" 10 >/dev/null

sleep "$kill_after_seconds"
kill_server
sleep "$away_seconds"
rb_running || rb_fail "the program ended with the sound server"
start_server || rb_fail "the new $kind did not start"
back_ns=$(date +%s%N)

# Record the new server's sink at its own rate.
RB_RATE_HZ=$(PULSE_SERVER=$server_address rb_sink_rate_hz "$sink") || rb_fail "no sink on the new server"
PULSE_SERVER=$server_address RINGBEAT_TEST_SINK=$sink rb_record_start
record_ns=$(date +%s%N)  # the recording's first frame, within the monitor's latency

rb_wait_exit $((track_seconds + 15))
sleep 0.3  # the recorder catches up
rb_record_stop

# Where the recording holds sound: ffmpeg's silence detector, in seconds from its start.
silences=$(ffmpeg -nostdin -hide_banner -f s16le -ar "$RB_RATE_HZ" -ac 1 -i "$RB_RECORDING" \
  -af silencedetect=n=-40dB:d=0.03 -f null - 2>&1 | grep -o 'silence_\(start\|end\): [0-9.]*')
recorded_s=$(awk -v f="$(rb_recorded_frames)" -v r="$RB_RATE_HZ" 'BEGIN { printf "%.3f", f / r }')
echo "silences in the ${recorded_s} s recording:"$'\n'"$silences"
# The sound is the stretch between the first silence's end (or the start) and the silence that
# follows it (or the recording's end); there must be no other.
read -r sound_from_s sound_to_s gaps < <(awk -v total="$recorded_s" '
  $1 == "silence_start:" { starts[++ns] = $2 } $1 == "silence_end:" { ends[++ne] = $2 }
  END {
    from = (ns > 0 && starts[1] < 0.01) ? ends[1] : 0
    to = total; gaps = 0
    for (i = 1; i <= ns; i++) if (starts[i] > from + 0.01) { if (to == total) to = starts[i]; else gaps++ }
    if (to == total && from == 0 && ns > 0 && starts[1] >= 0.01) to = starts[1]
    printf "%s %s %d\n", from, to, gaps
  }' <<<"$silences")

to_ms() { awk -v s="$1" 'BEGIN { printf "%d", s * 1000 }'; }
resumed_ms=$(((record_ns - back_ns) / 1000000 + $(to_ms "$sound_from_s")))
sound_end_ns=$((record_ns + $(to_ms "$sound_to_s") * 1000000))
elapsed_ms=$(((RB_EXIT_NS - confirmed_ns) / 1000000))
sound_end_to_exit_ms=$(((RB_EXIT_NS - sound_end_ns) / 1000000))
echo "resumed_after_server_back_ms=$resumed_ms"
echo "sound_end_to_exit_ms=$sound_end_to_exit_ms"
echo "exit_after_confirm_ms=$elapsed_ms"

errors=()
[ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
[ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout '$(rb_stdout_lines)'")
[ "$(to_ms "$sound_to_s")" -gt "$(to_ms "$sound_from_s")" ] || errors+=("no sound on the new server")
[ "$resumed_ms" -le $((max_resume_ms * RB_PATIENCE)) ] || errors+=("sound came back ${resumed_ms} ms after the server")
[ "$gaps" = 0 ] || errors+=("$gaps more silence(s) in the resumed sound")
# The resumed sound runs to the track's end: the program ends with it, not before nor long after.
[ "$sound_end_to_exit_ms" -ge -300 ] || errors+=("the sound went on ${sound_end_to_exit_ms#-} ms after the exit")
[ "$sound_end_to_exit_ms" -le $((1000 * RB_PATIENCE)) ] || errors+=("the sound stopped $sound_end_to_exit_ms ms before the exit")
[ "$elapsed_ms" -ge $((track_seconds * 1000 - 200)) ] || errors+=("ended early, ${elapsed_ms} ms")
# A new server's null sink can take as long to start as it did at the track's start (over a
# second for PulseAudio's here), and the position waits for it: the resume's 2 s on top.
[ "$elapsed_ms" -le $((track_seconds * 1000 + $(rb_late_slack_ms) + max_resume_ms)) ] || errors+=("ended late, ${elapsed_ms} ms")
[ ${#errors[@]} -eq 0 ] || rb_fail "$(printf '%s; ' "${errors[@]}")"
echo "ok"
