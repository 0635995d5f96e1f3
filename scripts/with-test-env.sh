#!/usr/bin/env bash
# Runs a command inside a private desktop: an Xvfb display, a session bus and a sound server
# with a null sink, all started here and stopped when the command ends. Exports for the command:
#   DISPLAY, XDG_RUNTIME_DIR, PULSE_SERVER  the private display and sound server
#   DBUS_SESSION_BUS_ADDRESS                the private session bus
#   RINGBEAT_TEST_SINK                      the null sink's name (its monitor records playback)
#   RINGBEAT_TEST_ENV_DIR                   a scratch folder that lives as long as the command
#   RINGBEAT_TEST_SOUND_SERVER              pulseaudio or pipewire, as chosen
# RINGBEAT_TEST_SOUND_SERVER=pipewire starts PipeWire, WirePlumber and pipewire-pulse instead of
# PulseAudio (default: pulseaudio); either way the programs speak the PulseAudio protocol.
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
# shellcheck source=../tests/lib/sound-servers.sh
. "$(dirname "$0")/../tests/lib/sound-servers.sh"
xvfb_pid=""
pulse_pid=""
bus_pid=""
sound_pids=()  # PipeWire's daemons, last started first to stop
cleanup() {
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
  local pid
  for pid in "${sound_pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$env_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number itself and writes it to fd 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$env_dir/display" 2>"$env_dir/xvfb.log" &
xvfb_pid=$!
rb_poll 5 test -s "$env_dir/display" ||
  { echo "with-test-env: Xvfb did not start" >&2; cat "$env_dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$env_dir/display")"

export XDG_RUNTIME_DIR="$env_dir/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A private session bus, as every desktop has one; nothing here reaches the user's.
rb_session_bus "$env_dir" || { echo "with-test-env: no session bus" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$RB_BUS_ADDRESS
bus_pid=$RB_BUS_PID

export RINGBEAT_TEST_SINK=ringbeat_test
export RINGBEAT_TEST_SOUND_SERVER=${RINGBEAT_TEST_SOUND_SERVER:-pulseaudio}
case $RINGBEAT_TEST_SOUND_SERVER in
  pulseaudio)
    # A user daemon with the environment's runtime folder and its socket in the scratch folder.
    rb_pulseaudio_start "$env_dir" "$RINGBEAT_TEST_SINK" || { pulse_pid=$RB_PULSE_PID; exit 1; }
    pulse_pid=$RB_PULSE_PID
    export PULSE_SERVER=$RB_PULSE_SERVER
    ;;
  pipewire)
    # Its runtime folder is the environment's: its sockets are where PulseAudio's would be.
    rb_pipewire_start "$env_dir" || exit 1
    sound_pids=("${RB_PIPEWIRE_PIDS[@]}")
    export PULSE_SERVER=$RB_PIPEWIRE_PULSE_SERVER
    ;;
  *) echo "with-test-env: RINGBEAT_TEST_SOUND_SERVER is pulseaudio or pipewire" >&2; exit 2 ;;
esac
rb_poll 5 pactl info >/dev/null 2>&1 ||
  { echo "with-test-env: $RINGBEAT_TEST_SOUND_SERVER did not start" >&2; cat "$env_dir"/*.log >&2; exit 1; }
if [ "$RINGBEAT_TEST_SOUND_SERVER" = pipewire ]; then
  rb_pipewire_null_sink "$RINGBEAT_TEST_SINK" || exit 1
fi
pactl set-default-sink "$RINGBEAT_TEST_SINK"

export RINGBEAT_TEST_ENV_DIR="$env_dir"
set +e
"$@"
rc=$?
set -e
exit "$rc"
