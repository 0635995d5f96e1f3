# Sound-server and bus helpers of tests/lib/e2e.sh (sourced by it, not by tests): recording
# the test sink's monitor, null sinks of a test's own and their recordings, a private session bus.

# rb_record_start: records the test sink's monitor, its left channel as mono s16le at
# $RB_RATE_HZ (a mix to mono would differ by server: PulseAudio averages the channels, PipeWire
# adds them at -3 dB, so a centred sound comes out 1.41 times louder), into
# $RB_RECORDING from now until rb_record_stop; returns once data flows. Keeps silence playing
# on the sink so that the recording runs on the sink's clock without pauses.
rb_record_start() {
  local fifo=$RB_WORK/record.fifo
  RB_RECORDING=$RB_WORK/recording.raw
  rm -f "$fifo"  # a test may record more than once
  pacat --raw --latency-msec=20 --device="$RINGBEAT_TEST_SINK" /dev/zero >/dev/null 2>&1 &
  _rb_pids+=($!)
  mkfifo "$fifo"
  cat "$fifo" >"$RB_RECORDING" &
  _rb_record_cat=$!
  parec --latency-msec=20 -d "$RINGBEAT_TEST_SINK.monitor" --raw --format=s16le \
    --rate="$RB_RATE_HZ" --channels=1 --channel-map=front-left >"$fifo" 2>"$RB_WORK/parec.log" &
  _rb_record_parec=$!
  _rb_pids+=("$_rb_record_parec")
  rb_poll 10 test -s "$RB_RECORDING" || rb_fail "the sink's monitor gave no data within 10s"
}

# rb_recorded_frames: how many frames the recording holds so far.
rb_recorded_frames() {
  echo $(($(stat -c %s "$RB_RECORDING") / 2))
}

# rb_record_stop: ends the recording; $RB_RECORDING is complete afterwards.
rb_record_stop() {
  kill "$_rb_record_parec" 2>/dev/null
  wait "$_rb_record_parec" 2>/dev/null
  wait "$_rb_record_cat" 2>/dev/null
}

# rb_add_null_sink CHANNELS [CHANNEL_MAP]: loads a null sink of this test's own, under a name
# no other test uses, with CHANNELS channels in the positions CHANNEL_MAP lists ("front-left,
# front-right,...", the server's default order when not given); sets RB_SINK to its name.
# Unloaded when the test ends. Play to it with PULSE_SINK=$RB_SINK.
rb_add_null_sink() {
  local name="ringbeat_e2e_$$_${#_rb_modules[@]}" args module
  args=("sink_name=$name" "channels=$1")
  [ -n "${2:-}" ] && args+=("channel_map=$2")
  module=$(pactl load-module module-null-sink "${args[@]}") ||
    rb_fail "cannot load a null sink: ${args[*]}"
  _rb_modules+=("$module")
  RB_SINK=$name
  rb_poll 5 _rb_sink_exists "$name" || rb_fail "null sink $name did not appear"
}

# _rb_sink_exists SINK: true when the server has a sink of that name.
_rb_sink_exists() {
  [ -n "$(rb_sink_spec "$1")" ]
}

# rb_sink_spec SINK: prints the sink's own rate and channel count, "RATE CHANNELS" (nothing
# when there is no such sink).
rb_sink_spec() {
  pactl list short sinks | awk -v name="$1" '$2 == name {
    for (i = 3; i <= NF; i++) { if ($i ~ /^[0-9]+ch$/) ch = $i + 0; if ($i ~ /^[0-9]+Hz$/) hz = $i + 0 }
    print hz, ch }'
}

# rb_sink_latency_us SINK: the latency the server reports for SINK now (nothing when there is no
# such sink).
rb_sink_latency_us() {
  pactl list sinks | awk -v name="$1" '$1 == "Name:" { found = $2 == name }
    found && $1 == "Latency:" { print $2; exit }'
}

# rb_wait_sink_latency_below_ms SINK MS SECONDS: a new PulseAudio null sink renders 2 s ahead
# as soon as anything plays on it, and every stream that starts there waits for that to play
# out; a low-latency stream playing on it (pacat --latency-msec=20) brings the latency down
# within about 2 s. Waits up to SECONDS for the latency to be below MS; fails (1, the latency
# on stderr) when it is not.
rb_wait_sink_latency_below_ms() {
  rb_poll -i 0.02 "$3" _rb_sink_latency_below_ms "$1" "$2" && return 0
  echo "the latency of $1 stayed at $(rb_sink_latency_us "$1") us" >&2
  return 1
}
_rb_sink_latency_below_ms() {
  local latency_us
  latency_us=$(rb_sink_latency_us "$1")
  [ -n "$latency_us" ] && [ "$latency_us" -lt $(($2 * 1000)) ]
}

# rb_record_sink_start SINK RATE CHANNELS: records SINK's monitor as rb_record_start does the
# test sink's, s16le at RATE with CHANNELS channels in the sink's own order, into
# $RB_SINK_RECORDING until rb_record_sink_stop. One such recording at a time.
rb_record_sink_start() {
  local fifo=$RB_WORK/sink-record.fifo
  RB_SINK_RECORDING=$RB_WORK/sink-recording.raw
  rm -f "$fifo" "$RB_SINK_RECORDING"
  pacat --raw --latency-msec=20 --device="$1" /dev/zero >/dev/null 2>&1 &
  _rb_sink_silence=$!
  _rb_pids+=("$_rb_sink_silence")
  mkfifo "$fifo"
  cat "$fifo" >"$RB_SINK_RECORDING" &
  _rb_sink_record_cat=$!
  parec --latency-msec=20 -d "$1.monitor" --raw --format=s16le --rate="$2" --channels="$3" \
    --channel-map="$(pactl list sinks | awk -v name="$1" '$1 == "Name:" { found = $2 == name }
      found && $1 == "Channel" && $2 == "Map:" { print $3; exit }')" \
    >"$fifo" 2>"$RB_WORK/sink-parec.log" &
  _rb_sink_record_parec=$!
  _rb_pids+=("$_rb_sink_record_parec")
  rb_poll 10 test -s "$RB_SINK_RECORDING" || rb_fail "the monitor of $1 gave no data within 10s"
}

# rb_sink_recorded_frames CHANNELS: how many frames $RB_SINK_RECORDING holds so far.
rb_sink_recorded_frames() {
  echo $(($(stat -c %s "$RB_SINK_RECORDING") / (2 * $1)))
}

# rb_record_sink_stop: ends that recording; $RB_SINK_RECORDING is complete afterwards.
rb_record_sink_stop() {
  kill "$_rb_sink_record_parec" "$_rb_sink_silence" 2>/dev/null
  wait "$_rb_sink_record_parec" 2>/dev/null
  wait "$_rb_sink_record_cat" 2>/dev/null
  wait "$_rb_sink_silence" 2>/dev/null
}

# rb_restartable_server_start KIND SINK [PREPARE...]: for a test that kills its sound server and
# starts a new one on the same socket, as when PipeWire is restarted or a user runs
# `pulseaudio -k`: starts server number N (1, 2, ...) of KIND (pulseaudio or pipewire) with the
# null sink SINK made default (SINK "": none), then runs PREPARE, when given, with PULSE_SERVER
# set to it. A PulseAudio is started on a socket of its own ($RB_WORK/server-N) and moved to the
# test's path once PREPARE is done, so clients find it only ready; a PipeWire stack gets a bus
# of its own each time (on the environment's bus the environment's pipewire-pulse holds the
# name, and on the last one the killed stack may still hold it). Sets RB_SERVER_ADDRESS (for
# PULSE_SERVER), the same for every N, and RB_SERVER_PIDS. Fails (1) when the server, its sink
# or PREPARE fails.
rb_restartable_server_start() {
  local kind=$1 sink=$2 dir
  shift 2
  _rb_server_starts=$((${_rb_server_starts:-0} + 1))
  case $kind in
    pulseaudio)
      dir=$RB_WORK/server-$_rb_server_starts
      rb_pulseaudio_start "$dir" "$sink" || return 1
      RB_SERVER_PIDS=("$RB_PULSE_PID")
      _rb_pids+=("$RB_PULSE_PID")
      if [ $# -gt 0 ]; then PULSE_SERVER=$RB_PULSE_SERVER "$@" || return 1; fi
      mkdir -p "$RB_WORK/server"
      mv -f "$dir/native" "$RB_WORK/server/native"
      RB_SERVER_ADDRESS=unix:$RB_WORK/server/native ;;
    pipewire)
      rb_session_bus "$RB_WORK/bus-$_rb_server_starts" || return 1
      _rb_pids+=("$RB_BUS_PID")
      DBUS_SESSION_BUS_ADDRESS=$RB_BUS_ADDRESS rb_pipewire_start "$RB_WORK/server" || return 1
      RB_SERVER_PIDS=("${RB_PIPEWIRE_PIDS[@]}")
      _rb_pids+=("${RB_SERVER_PIDS[@]}")
      RB_SERVER_ADDRESS=$RB_PIPEWIRE_PULSE_SERVER
      if [ -n "$sink" ]; then PULSE_SERVER=$RB_SERVER_ADDRESS rb_pipewire_null_sink "$sink" || return 1; fi
      if [ $# -gt 0 ]; then PULSE_SERVER=$RB_SERVER_ADDRESS "$@" || return 1; fi ;;
    *) echo "no such sound server: $kind" >&2; return 1 ;;
  esac
}

# rb_restartable_server_kill: kills the daemons of the last rb_restartable_server_start with
# SIGKILL, the way a crash ends them, and waits for them.
rb_restartable_server_kill() {
  local pid
  for pid in "${RB_SERVER_PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
}

# rb_private_bus: starts a D-Bus session bus of the test's own (stopped on exit) and sets
# RB_BUS_ADDRESS to its address, whatever bus the environment has. Tools such as gio otherwise
# start one through dbus-launch when they find none.
rb_private_bus() {
  local dir
  command -v dbus-daemon >/dev/null || rb_fail "dbus-daemon is missing (scripts/install-deps.sh test)"
  dir=$(mktemp -d "$RB_WORK/bus.XXXXXX") || rb_fail "no folder for a bus"
  rb_session_bus "$dir" || rb_fail "the private session bus did not start"
  _rb_pids+=("$RB_BUS_PID")
}
