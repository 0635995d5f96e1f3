#!/usr/bin/env bash
# Runs a command inside a private desktop: an Xvfb display and a PulseAudio daemon with a null
# sink, both started here and stopped when the command ends. Exports for the command:
#   DISPLAY, XDG_RUNTIME_DIR, PULSE_SERVER  the private display and sound server
#   DBUS_SESSION_BUS_ADDRESS                a private session bus
#   RINGBEAT_TEST_SINK                      the null sink's name (its monitor records playback)
#   RINGBEAT_TEST_ENV_DIR                   a scratch folder that lives as long as the command
# Usage: with-test-env.sh COMMAND [ARGS...]
set -euo pipefail

# In memory where the system has it: the programs under test write their settings, shader
# caches and recent-files lists under homes in here, and on disk each such write can wait
# seconds behind the kernel's writeback of earlier builds.
base=${TMPDIR:-/tmp}
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
  [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
  base=/dev/shm
fi
env_dir=$(mktemp -d "$base/ringbeat-env.XXXXXX")
xvfb_pid=""
pulse_pid=""
bus_pid=""
cleanup() {
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null && wait "$bus_pid" 2>/dev/null
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$env_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number itself and writes it to fd 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$env_dir/display" 2>"$env_dir/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$env_dir/display" ] && break; sleep 0.05; done
[ -s "$env_dir/display" ] || { echo "with-test-env: Xvfb did not start" >&2; cat "$env_dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$env_dir/display")"

# A session bus, as every desktop has: without one, GLib autolaunches a bus of its own through
# dbus-launch, bound to the display and outliving the program that asked for it.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$env_dir/bus" --print-address=4 \
  4>"$env_dir/bus-address" 2>"$env_dir/bus.log" &
bus_pid=$!
for _ in $(seq 100); do [ -s "$env_dir/bus-address" ] && break; sleep 0.05; done
[ -s "$env_dir/bus-address" ] || { echo "with-test-env: no session bus" >&2; cat "$env_dir/bus.log" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$env_dir/bus-address")

# A user daemon in a private runtime folder; shared memory off, or samples are lost here.
export XDG_RUNTIME_DIR="$env_dir/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export RINGBEAT_TEST_SINK=ringbeat_test
pulseaudio --daemonize=no --exit-idle-time=-1 -n --disable-shm=yes --use-pid-file=no \
  --load="module-null-sink sink_name=$RINGBEAT_TEST_SINK" \
  --load="module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse-native" \
  >"$env_dir/pulse.log" 2>&1 &
pulse_pid=$!
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse-native"
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null 2>&1 || { echo "with-test-env: PulseAudio did not start" >&2; cat "$env_dir/pulse.log" >&2; exit 1; }
pactl set-default-sink "$RINGBEAT_TEST_SINK"

export RINGBEAT_TEST_ENV_DIR="$env_dir"
set +e
"$@"
rc=$?
set -e
exit "$rc"
