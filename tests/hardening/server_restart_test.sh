#!/usr/bin/env bash
# The sound server is killed mid-track and a new one starts on the same socket, as when PipeWire
# is restarted or a user runs `pulseaudio -k`: the sound comes back on the new server (found on
# its sink's monitor) within 2 s of it answering and plays on to the track's end, and the
# program still ends when the track does, exit code 0.
# Usage: server_restart_test.sh pulseaudio|pipewire (the kind of server killed and restarted).
. "$(dirname "$0")/../lib/e2e.sh"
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
starts=0
start_server() {  # starts the server on $server_dir with the null sink made default
  starts=$((starts + 1))
  case $kind in
    pulseaudio)
      # Made ready on a socket of its own, then moved to the program's path once the sink has
      # played out what it rendered ahead (see keep_silence_playing).
      local dir=$RB_WORK/server-$starts
      rb_pulseaudio_start "$dir" "$sink" || return 1
      server_pids=("$RB_PULSE_PID")
      PULSE_SERVER=$RB_PULSE_SERVER keep_silence_playing
      PULSE_SERVER=$RB_PULSE_SERVER wait_sink_latency_below_ms 100
      mkdir -p "$server_dir"
      mv -f "$dir/native" "$server_dir/native"
      server_address=unix:$server_dir/native ;;
    pipewire)
      # A bus of its own each time: on the environment's bus the environment's pipewire-pulse
      # holds the name, and on the last one the killed one may still hold it.
      rb_session_bus "$RB_WORK/bus-$starts" || return 1
      _rb_pids+=("$RB_BUS_PID")
      DBUS_SESSION_BUS_ADDRESS=$RB_BUS_ADDRESS rb_pipewire_start "$server_dir" || return 1
      server_pids=("${RB_PIPEWIRE_PIDS[@]}")
      server_address=$RB_PIPEWIRE_PULSE_SERVER
      PULSE_SERVER=$server_address rb_pipewire_null_sink "$sink" || return 1
      PULSE_SERVER=$server_address keep_silence_playing ;;
  esac
  _rb_pids+=("${server_pids[@]}")
}
# Silence kept playing at a low latency, as the environment's recorder does. A new PulseAudio
# null sink renders 2 s ahead once something plays, and every stream that starts on it waits
# for that to play out (the test sink's own delay: a sound card's sink does not do this).
wait_sink_latency_below_ms() {
  rb_poll -i 0.02 3 sink_latency_below_ms "$1"
}
sink_latency_below_ms() {  # sink_latency_below_ms MS: is the sink's latency below MS?
  local latency_us
  latency_us=$(pactl list sinks | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec.*/\1/p' | head -n1)
  [ -n "$latency_us" ] && [ "$latency_us" -lt $(($1 * 1000)) ]
}
keep_silence_playing() {
  pacat --raw --latency-msec=20 --device="$sink" /dev/zero >/dev/null 2>&1 &
  _rb_pids+=($!)
  rb_poll -i 0.02 2 sink_input_playing
}
sink_input_playing() {  # does any stream play on the server?
  pactl list sink-inputs short 2>/dev/null | grep -q .
}
kill_server() {
  local pid
  for pid in "${server_pids[@]}"; do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
}

# sound_span RECORDING: prints "FROM TO GAPS": the seconds from the recording's start where
# its sound begins and ends (ffmpeg's silence detector), and how many more silences lie
# between; no sound at all gives FROM >= TO.
sound_span() {
  local silences recorded_s
  silences=$(ffmpeg -nostdin -hide_banner -f s16le -ar "$RB_RATE_HZ" -ac 1 -i "$1" \
    -af silencedetect=n=-40dB:d=0.03 -f null - 2>&1 | grep -o 'silence_\(start\|end\): [0-9.]*')
  recorded_s=$(awk -v f="$(($(stat -c %s "$1") / 2))" -v r="$RB_RATE_HZ" 'BEGIN { printf "%.3f", f / r }')
  echo "silences in the ${recorded_s} s recording $(basename "$1"):" $silences >&2
  awk -v total="$recorded_s" '
    $1 == "silence_start:" { starts[++ns] = $2 } $1 == "silence_end:" { ends[++ne] = $2 }
    END {
      from = (ns > 0 && starts[1] < 0.01) ? ends[1] : 0
      if (from == "") from = total
      to = total; gaps = 0
      for (i = 1; i <= ns; i++) if (starts[i] > from + 0.01) { if (to == total) to = starts[i]; else gaps++ }
      printf "%s %s %d\n", from, to, gaps
    }' <<<"$silences"
}
to_ms() { awk -v s="$1" 'BEGIN { printf "%d", s * 1000 }'; }

start_server || rb_fail "own $kind did not start"
read -r RB_RATE_HZ _ <<<"$(PULSE_SERVER=$server_address rb_sink_spec "$sink")"
[ -n "$RB_RATE_HZ" ] || rb_fail "no sink on own server"
PULSE_SERVER=$server_address RINGBEAT_TEST_SINK=$sink rb_record_start
first_record_ns=$(date +%s%N)  # the recording's first frame, within the monitor's latency
rb_start "PULSE_SERVER=$server_address" "$RINGBEAT_BIN"
rb_wait_program_window 15 >/dev/null
rb_root_children >"$RB_WORK/before"
rb_choose_file "$RB_WORK/track.wav"
confirmed_ns=$RB_CHOSEN_NS
rb_wait_new_window "$RB_WORK/before" 10 >/dev/null

sleep "$kill_after_seconds"
kill_server
rb_record_stop
mv "$RB_RECORDING" "$RB_WORK/first.raw"
sleep "$away_seconds"
rb_running || rb_fail "the program ended with the sound server"
start_server || rb_fail "the new $kind did not start"
back_ns=$(date +%s%N)

# Record the new server's sink at its own rate.
read -r RB_RATE_HZ _ <<<"$(PULSE_SERVER=$server_address rb_sink_spec "$sink")"
[ -n "$RB_RATE_HZ" ] || rb_fail "no sink on the new server"
PULSE_SERVER=$server_address RINGBEAT_TEST_SINK=$sink rb_record_start
record_ns=$(date +%s%N)  # the recording's first frame, within the monitor's latency

rb_wait_exit $((track_seconds + 15))
sleep 0.3  # the recorder catches up
rb_record_stop

read -r first_from_s _ _ < <(sound_span "$RB_WORK/first.raw")
read -r sound_from_s sound_to_s gaps < <(sound_span "$RB_RECORDING")
resumed_ms=$(((record_ns - back_ns) / 1000000 + $(to_ms "$sound_from_s")))
sound_end_ns=$((record_ns + $(to_ms "$sound_to_s") * 1000000))
elapsed_ms=$(((RB_EXIT_NS - confirmed_ns) / 1000000))
sound_end_to_exit_ms=$(((RB_EXIT_NS - sound_end_ns) / 1000000))
track_heard_ms=$(((sound_end_ns - first_record_ns) / 1000000 - $(to_ms "$first_from_s")))
echo "track_heard_from_first_to_last_sound_ms=$track_heard_ms"
echo "resumed_after_server_back_ms=$resumed_ms"
echo "sound_end_to_exit_ms=$sound_end_to_exit_ms"
echo "exit_after_confirm_ms=$elapsed_ms"

errors=()
[ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
[ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout '$(rb_stdout_lines)'")
[ "$(to_ms "$sound_to_s")" -gt "$(to_ms "$sound_from_s")" ] || errors+=("no sound on the new server")
[ "$resumed_ms" -le $((max_resume_ms * RB_PATIENCE)) ] || errors+=("sound came back ${resumed_ms} ms after the server")
[ "$gaps" = 0 ] || errors+=("$gaps more silence(s) in the resumed sound")
# Resumed where the picture was: the track keeps its length on the wall clock.
[ "$track_heard_ms" -ge $((track_seconds * 1000 - 300)) ] && [ "$track_heard_ms" -le $((track_seconds * 1000 + 300)) ] ||
  errors+=("the track sounded for $track_heard_ms ms from its first to its last sound")
# The resumed sound runs to the track's end: the program ends with it, not before nor long after.
[ "$sound_end_to_exit_ms" -ge -300 ] || errors+=("the sound went on ${sound_end_to_exit_ms#-} ms after the exit")
[ "$sound_end_to_exit_ms" -le $((1000 * RB_PATIENCE)) ] || errors+=("the sound stopped $sound_end_to_exit_ms ms before the exit")
[ "$elapsed_ms" -ge $((track_seconds * 1000 - 200)) ] || errors+=("ended early, ${elapsed_ms} ms")
[ "$elapsed_ms" -le $((track_seconds * 1000 + $(rb_late_slack_ms))) ] || errors+=("ended late, ${elapsed_ms} ms")
[ ${#errors[@]} -eq 0 ] || rb_fail "$(printf '%s; ' "${errors[@]}")"
echo "ok"
