#!/usr/bin/env bash
# Runs a command with a null sink of its own on the sound server of scripts/with-test-env.sh,
# as the default sink of the command's streams (PULSE_SINK) and as RINGBEAT_TEST_SINK, so tests
# that play side by side under ctest -j never mix into one sink. Outside a test environment
# (no RINGBEAT_TEST_SINK) it runs the command as it is.
# Usage: with-own-sink.sh COMMAND [ARGS...]
set -euo pipefail
if [ -z "${PULSE_SERVER:-}" ] || [ -z "${RINGBEAT_TEST_SINK:-}" ]; then
  exec "$@"
fi
sink=ringbeat_own_$$
module=$(pactl load-module module-null-sink "sink_name=$sink") ||
  { echo "with-own-sink: could not load a null sink" >&2; exit 1; }
trap 'pactl unload-module "$module" 2>/dev/null' EXIT
trap 'exit 130' INT TERM
export PULSE_SINK=$sink RINGBEAT_TEST_SINK=$sink
set +e
"$@"
rc=$?
set -e
exit "$rc"
