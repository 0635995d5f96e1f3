#!/usr/bin/env bash
# A measurement, not a test: plays a SECONDS-long track on the sound server with the analysis
# worker running, once on an idle machine and once with every core busy (stress-ng --cpu 0),
# and prints the server's underruns and the times our output found the ring short in each.
# The goal is 0 for both. Runs inside its own scripts/with-test-env.sh environment.
# Usage: tests/hardening/stress_run.sh [SECONDS] [BUILD_DIR]   (defaults: 60, build-hard)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
build=${2:-build-hard}
probe=$(realpath "$build/tests/hardening/glitch_probe")
[ -x "$probe" ] || { echo "build $build first (target glitch_probe)" >&2; exit 1; }
command -v stress-ng >/dev/null || { echo "stress-ng is missing (scripts/install-deps.sh test)" >&2; exit 1; }

if [ -z "${RINGBEAT_TEST_ENV_DIR:-}" ]; then
  exec scripts/with-test-env.sh "$0" "$seconds" "$build"
fi

# Music-like load for the detector: a kick at 120 beats per minute over pink noise, stereo.
track=$RINGBEAT_TEST_ENV_DIR/stress-track.wav
ffmpeg -nostdin -v error -y \
  -f lavfi -i "anoisesrc=c=pink:a=0.2:d=$seconds:r=44100" \
  -f lavfi -i "aevalsrc='0.8*sin(2*PI*60*t)*lt(mod(t,0.5),0.08)':s=44100:d=$seconds" \
  -filter_complex "[0][1]amix=inputs=2:normalize=0,pan=stereo|c0=c0|c1=c0" "$track"

echo "cores: $(nproc); track: $seconds s"
echo -n "idle:      "
"$probe" "$track"

stress-ng --cpu 0 --timeout $((seconds + 30))s --quiet &
stress_pid=$!
trap 'kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null' EXIT
sleep 2  # every core busy before playback starts
echo -n "all busy:  "
"$probe" "$track"
echo "load average during the run: $(cut -d' ' -f1-3 /proc/loadavg)"
