# Sourced by tests/lib/e2e.sh and by scripts/with-test-env.sh: the one place that starts a
# private PulseAudio daemon, PipeWire stack (pipewire, wireplumber, pipewire-pulse) or session
# bus for the tests, their sockets, settings and state all under one folder, so nothing
# reaches the user's own session or sound card.
#
#   rb_pulseaudio_start DIR SINK [COMMAND...]
#       Starts PulseAudio on the socket DIR/native, its runtime folder DIR/runtime (made if
#       missing), with a null sink SINK made default (SINK "" makes none: a server without a
#       sink); log in DIR/pulse.log. Sets RB_PULSE_PID and RB_PULSE_SERVER. It is given a session
#       bus that is not there: on the environment's bus a second daemon finds its name taken and
#       quits. COMMAND, when given, runs it (as another user: `setpriv ...`; DIR and DIR/runtime
#       must then be that user's), and the socket then takes clients of any user. Returns once
#       the sink is default (or the server answers), or fails (1) after 5 s.
#   rb_pipewire_start DIR
#       Starts the three daemons with their runtime folder DIR/runtime (made if missing; the
#       PulseAudio socket is DIR/runtime/pulse/native) and HOME, XDG_CONFIG_HOME and
#       XDG_STATE_HOME under DIR; logs in DIR/*.log. Uses the caller's DBUS_SESSION_BUS_ADDRESS
#       (without one libdbus would try to launch a bus of its own, and WirePlumber quits; a
#       second stack on the same bus finds pipewire-pulse's name taken and has no PulseAudio
#       socket: give each its own, rb_session_bus). Sets
#       RB_PIPEWIRE_PIDS (last started first, the order to stop them in) and
#       RB_PIPEWIRE_PULSE_SERVER (for PULSE_SERVER). Returns once the PulseAudio socket answers
#       or fails (1) after 5 s. Makes no sink: see rb_pipewire_null_sink.
#   rb_pipewire_null_sink SINK
#       Loads a null sink named SINK on the server at $PULSE_SERVER (either kind) and makes it
#       default, retrying for up to 10 s: pipewire-pulse answers before it can make one, and
#       refuses a default until WirePlumber runs.
#   rb_session_bus DIR
#       Starts a private session bus on DIR/bus (log in DIR/dbus.log); sets RB_BUS_ADDRESS and
#       RB_BUS_PID (a daemon of its own, not a child: stop it by that pid). Fails (1) with the
#       log on stderr.
#   rb_pipewire_stop
#       Kills the daemons of the last rb_pipewire_start by their pids and waits for them.

# shellcheck source=poll.sh
. "$(dirname "${BASH_SOURCE[0]}")/poll.sh"

rb_pulseaudio_start() {
  local dir=$1 sink=$2 socket_args=""
  shift 2
  mkdir -p "$dir"
  [ -d "$dir/runtime" ] || mkdir -m 700 "$dir/runtime"
  [ $# -gt 0 ] && socket_args=" auth-anonymous=1"
  RB_PULSE_SERVER=unix:$dir/native
  local sink_module=()
  [ -n "$sink" ] && sink_module=(--load="module-null-sink sink_name=$sink")
  # A shared-memory transport loses samples here.
  DBUS_SESSION_BUS_ADDRESS=disabled: XDG_RUNTIME_DIR=$dir/runtime "$@" \
    pulseaudio --daemonize=no --exit-idle-time=-1 -n --disable-shm=yes --use-pid-file=no \
    "${sink_module[@]}" \
    --load="module-native-protocol-unix socket=$dir/native$socket_args" >"$dir/pulse.log" 2>&1 &
  RB_PULSE_PID=$!
  if [ -n "$sink" ]; then
    PULSE_SERVER=$RB_PULSE_SERVER rb_poll 5 pactl set-default-sink "$sink" 2>/dev/null && return 0
  else
    PULSE_SERVER=$RB_PULSE_SERVER rb_poll 5 pactl info >/dev/null 2>&1 && return 0
  fi
  echo "PulseAudio did not start in $dir:" >&2
  tail -n 5 "$dir/pulse.log" >&2
  return 1
}

rb_pipewire_start() {
  local dir=$1 home=$1/home
  mkdir -p "$dir" "$home/.config/wireplumber/main.lua.d" \
    "$home/.config/wireplumber/bluetooth.lua.d" "$home/.local/state"
  [ -d "$dir/runtime" ] || mkdir -m 700 "$dir/runtime"
  # No device monitors: the stack must not open the machine's sound cards, cameras or
  # Bluetooth (its private bus would not even see the user's device reservations).
  printf '%s\n' 'alsa_monitor.enabled = false' 'v4l2_monitor.enabled = false' \
    'libcamera_monitor.enabled = false' >"$home/.config/wireplumber/main.lua.d/51-test-env.lua"
  echo 'bluez_monitor.enabled = false' >"$home/.config/wireplumber/bluetooth.lua.d/51-test-env.lua"
  local env_args=(env -u PULSE_SERVER -u PIPEWIRE_REMOTE XDG_RUNTIME_DIR="$dir/runtime"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state")
  RB_PIPEWIRE_PIDS=()
  "${env_args[@]}" pipewire >"$dir/pipewire.log" 2>&1 &
  RB_PIPEWIRE_PIDS=("$!" "${RB_PIPEWIRE_PIDS[@]}")
  # WirePlumber that starts before PipeWire's socket is there quits ("Failed to connect to
  # PipeWire"), and the stack never makes a sink: seen under load, several stacks starting.
  rb_poll 5 test -S "$dir/runtime/pipewire-0"
  "${env_args[@]}" wireplumber >"$dir/wireplumber.log" 2>&1 &
  RB_PIPEWIRE_PIDS=("$!" "${RB_PIPEWIRE_PIDS[@]}")
  "${env_args[@]}" pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 &
  RB_PIPEWIRE_PIDS=("$!" "${RB_PIPEWIRE_PIDS[@]}")
  RB_PIPEWIRE_PULSE_SERVER=unix:$dir/runtime/pulse/native
  PULSE_SERVER=$RB_PIPEWIRE_PULSE_SERVER rb_poll 5 pactl info >/dev/null 2>&1 && return 0
  echo "PipeWire did not start in $dir:" >&2
  tail -n 5 "$dir"/*.log >&2
  return 1
}

rb_session_bus() {
  local info
  mkdir -p "$1"
  info=$(dbus-daemon --session --fork --nopidfile --address="unix:path=$1/bus" \
    --print-address=1 --print-pid=1 2>"$1/dbus.log") ||
    { echo "no session bus in $1:" >&2; cat "$1/dbus.log" >&2; return 1; }
  RB_BUS_ADDRESS=${info%%$'\n'*}
  RB_BUS_PID=${info##*$'\n'}
}

# _rb_null_sink_default SINK: one try of rb_pipewire_null_sink; the sink is loaded once only
# ($_rb_null_sink_loaded).
_rb_null_sink_default() {
  if [ -z "$_rb_null_sink_loaded" ]; then
    pactl load-module module-null-sink sink_name="$1" >/dev/null 2>&1 && _rb_null_sink_loaded=yes
  fi
  # The default is kept in WirePlumber's metadata: refused until WirePlumber runs.
  [ -n "$_rb_null_sink_loaded" ] && pactl set-default-sink "$1" 2>/dev/null
}
rb_pipewire_null_sink() {
  _rb_null_sink_loaded=""
  # Up to 30 s: with three stacks starting side by side on two CPUs of a machine loaded 100,
  # the sink was loaded but WirePlumber had not taken the default within 10 s (twice); the
  # tests time their bounds from the sink's arrival, so waiting longer loosens none.
  rb_poll -i 0.1 30 _rb_null_sink_default "$1" && return 0
  echo "PipeWire made no default null sink $1 (loaded: ${_rb_null_sink_loaded:-no})" >&2
  return 1
}

rb_pipewire_stop() {
  local pid
  for pid in "${RB_PIPEWIRE_PIDS[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  RB_PIPEWIRE_PIDS=()
}
