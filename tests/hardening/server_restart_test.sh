#!/usr/bin/env bash
# The sound server is killed mid-track and a new one starts on the same socket, as when PipeWire
# is restarted or a user runs `pulseaudio -k`: the sound comes back on the new server (found on
# its sink's monitor) within 2 s of it answering and plays on to the track's end, and the
# program still ends when the track does, exit code 0.
# A server may come back without a sink (PipeWire's pulse service answers before WirePlumber has
# made one; a desktop's sound stack restarting comes back that way): then the sound comes back
# within 2 s of the sink appearing, and the track still ends on time. A sink may vanish again
# and reappear: the sound comes back within 2 s of each appearance.
# Usage: server_restart_test.sh pulseaudio|pipewire [SINK_LATE_S [vanish]]
#   the kind of server killed and restarted; the seconds the new server runs without a sink
#   (default 0: with its sink at once); "vanish": the sink is unloaded 2.5 s after it appeared
#   and loaded again 2 s later.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}"
kind=${1:?pulseaudio or pipewire}
sink_late_s=${2:-0}
vanish=${3:-}
command -v "$kind" >/dev/null || rb_skip "$kind is not installed"

kill_after_seconds=2
away_seconds=1
vanish_after_s=2.5
vanished_s=2
max_resume_ms=2000
# The track lasts 4 s beyond the last time the sink appears.
track_seconds=$((kill_after_seconds + away_seconds + sink_late_s + 4))
# Vanishing: 2.5 s with the sink, 2 s without, up to 3 s to warm a new one up (PulseAudio, see
# add_sink), and 4 s beyond again.
[ -n "$vanish" ] && track_seconds=$((track_seconds + 10))
sink=restarted
# A steady tone: any silence in it on the new server is the program's.
ffmpeg -nostdin -v error -y -f lavfi -i "sine=f=440:r=44100:d=$track_seconds" -ac 2 \
  "$RB_WORK/track.wav" || rb_fail "could not generate the track"

# start_server [nosink]: a new server on the program's socket, with the null sink made default
# and silence playing on it unless "nosink" is given. Under PulseAudio the program finds it only
# once the sink has played out what it rendered ahead (see keep_silence_playing).
start_server() {
  if [ "${1:-}" = nosink ]; then
    rb_restartable_server_start "$kind" "" || return 1
  else
    rb_restartable_server_start "$kind" "$sink" prepare_sink || return 1
  fi
  server_address=$RB_SERVER_ADDRESS
}
# prepare_sink: silence on the new server's sink and, under PulseAudio, its latency brought
# down; the test goes on either way.
prepare_sink() {
  keep_silence_playing
  [ "$kind" = pipewire ] || rb_wait_sink_latency_below_ms "$sink" 100 3
  return 0
}
# The sink appears on the running server, made default, with silence playing on it. Under
# PulseAudio a new null sink would first render 2 s ahead (the program's resumed stream waiting
# for that, with its picture), which a sound card's sink does not: the sink that appears is a
# remap of a null sink warmed up first under another name, which the program does not play on
# (PULSE_SINK names $sink).
add_sink() {
  case $kind in
    pulseaudio)
      if ! PULSE_SERVER=$server_address pactl list short sinks | grep -q "$sink-base"; then
        PULSE_SERVER=$server_address pactl load-module module-null-sink sink_name="$sink-base" >/dev/null ||
          return 1
        sink=$sink-base PULSE_SERVER=$server_address keep_silence_playing
        PULSE_SERVER=$server_address rb_wait_sink_latency_below_ms "$sink-base" 100 3
      fi
      PULSE_SERVER=$server_address pactl load-module module-remap-sink sink_name="$sink" \
        master="$sink-base" >/dev/null &&
        PULSE_SERVER=$server_address pactl set-default-sink "$sink" || return 1 ;;
    pipewire) PULSE_SERVER=$server_address rb_pipewire_null_sink "$sink" || return 1 ;;
  esac
  PULSE_SERVER=$server_address keep_silence_playing
}
# The sink goes (its module unloaded) and with it every sink of the server, so that its
# streams, the program's among them, have nowhere to be moved to and are dropped.
remove_sink() {
  local name module
  for name in "$sink" "$sink-base"; do
    module=$(PULSE_SERVER=$server_address pactl list short modules | awk -F'\t' -v s="sink_name=$name" '
      { n = split($3, args, " "); for (i = 1; i <= n; i++) if (args[i] == s) print $1 }')
    [ -n "$module" ] || { [ "$name" != "$sink" ] && continue; return 1; }
    PULSE_SERVER=$server_address pactl unload-module "$module" || return 1
  done
  # (PipeWire may list a stand-in of its own, and unloads as it goes.)
  [ "$kind" = pulseaudio ] && PULSE_SERVER=$server_address pactl list short sinks | grep -q . && return 1
  return 0
}
# Silence kept playing at a low latency, as the environment's recorder does, so that a new
# PulseAudio null sink stops rendering 2 s ahead (rb_wait_sink_latency_below_ms; the test
# sink's own delay: a sound card's sink does not do this).
keep_silence_playing() {
  pacat --raw --latency-msec=20 --device="$sink" /dev/zero >/dev/null 2>&1 &
  _rb_pids+=($!)
  rb_poll -i 0.02 2 sink_input_playing
}
sink_input_playing() {  # does any stream play on the server?
  pactl list sink-inputs short 2>/dev/null | grep -q .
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
rb_start "PULSE_SERVER=$server_address" "PULSE_SINK=$sink" "$RINGBEAT_BIN"
rb_wait_program_window 15 >/dev/null
rb_root_children >"$RB_WORK/before"
rb_choose_file "$RB_WORK/track.wav"
confirmed_ns=$RB_CHOSEN_NS
rb_wait_new_window "$RB_WORK/before" 10 >/dev/null

sleep "$kill_after_seconds"
rb_restartable_server_kill
rb_record_stop
mv "$RB_RECORDING" "$RB_WORK/first.raw"
sleep "$away_seconds"
rb_running || rb_fail "the program ended with the sound server"
if [ "$sink_late_s" = 0 ]; then
  start_server || rb_fail "the new $kind did not start"
else
  start_server nosink || rb_fail "the new $kind did not start"
  sleep "$sink_late_s"
  rb_running || rb_fail "the program ended while the server had no sink"
  add_sink || rb_fail "no sink could be added to the new $kind"
fi

errors=()
# record_sink NAME: records the sink that has just appeared into $RB_WORK/NAME.raw until
# stop_sink_recording; sets back_ns (when it appeared) and record_ns (the recording's first
# frame, within the monitor's latency).
record_sink() {
  back_ns=$(date +%s%N)
  read -r RB_RATE_HZ _ <<<"$(PULSE_SERVER=$server_address rb_sink_spec "$sink")"
  [ -n "$RB_RATE_HZ" ] || rb_fail "no sink on the new server"
  rm -f "$RB_WORK/record.fifo"  # the last recording's
  PULSE_SERVER=$server_address RINGBEAT_TEST_SINK=$sink rb_record_start
  record_ns=$(date +%s%N)
  recording_name=$1
}
# check_resumed: the sound of the recording just stopped came back within the bound of the
# sink appearing and ran without a gap; sets sound_end_ns.
check_resumed() {
  local sound_from_s sound_to_s gaps resumed_ms
  mv "$RB_RECORDING" "$RB_WORK/$recording_name.raw"
  read -r sound_from_s sound_to_s gaps < <(sound_span "$RB_WORK/$recording_name.raw")
  resumed_ms=$(((record_ns - back_ns) / 1000000 + $(to_ms "$sound_from_s")))
  sound_end_ns=$((record_ns + $(to_ms "$sound_to_s") * 1000000))
  echo "$recording_name: resumed_after_sink_there_ms=$resumed_ms"
  # A recording silent throughout gives a span of next to nothing.
  [ $(($(to_ms "$sound_to_s") - $(to_ms "$sound_from_s"))) -ge 200 ] ||
    { errors+=("$recording_name: no sound on the new server"); return; }
  [ "$resumed_ms" -le $((max_resume_ms * RB_PATIENCE)) ] ||
    errors+=("$recording_name: sound came back ${resumed_ms} ms after the sink was there")
  [ "$gaps" = 0 ] || errors+=("$recording_name: $gaps more silence(s) in the resumed sound")
}

record_sink resumed
if [ -n "$vanish" ]; then
  sleep "$vanish_after_s"
  rb_record_stop
  check_resumed
  remove_sink || rb_fail "the sink could not be removed"
  sleep "$vanished_s"
  rb_running || rb_fail "the program ended when its sink vanished"
  add_sink || rb_fail "the sink could not be added again"
  record_sink "resumed-again"
fi

rb_wait_exit $((track_seconds + 15))
sleep 0.3  # the recorder catches up
rb_record_stop
check_resumed

read -r first_from_s _ _ < <(sound_span "$RB_WORK/first.raw")
elapsed_ms=$(((RB_EXIT_NS - confirmed_ns) / 1000000))
sound_end_to_exit_ms=$(((RB_EXIT_NS - sound_end_ns) / 1000000))
track_heard_ms=$(((sound_end_ns - first_record_ns) / 1000000 - $(to_ms "$first_from_s")))
echo "track_heard_from_first_to_last_sound_ms=$track_heard_ms"
echo "sound_end_to_exit_ms=$sound_end_to_exit_ms"
echo "exit_after_confirm_ms=$elapsed_ms"

[ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
[ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout '$(rb_stdout_lines)'")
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
