#!/usr/bin/env bash
# Makes docs/screenshot.png: the real program on a private display and sound server, playing a
# generated 120 BPM track picked through its own file dialog, photographed a few seconds in.
# Usage: scripts/screenshot.sh [OUTPUT.png] [SECONDS_INTO_THE_TRACK]
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:-docs/screenshot.png}
seconds_in=${2:-3.5}

if [ -z "${RINGBEAT_TEST_ENV_DIR:-}" ]; then
  scripts/install-deps.sh test
  # Its own build folder, so the options of scripts/run.sh and scripts/test.sh stay untouched.
  cmake -S . -B build-screenshot -DRINGBEAT_BUILD_TESTS=OFF -DRINGBEAT_BUILD_BENCHMARKS=OFF \
    >/dev/null
  cmake --build build-screenshot -j "$(nproc)" --target ringbeat
  exec scripts/with-test-env.sh "$0" "$output" "$seconds_in"
fi

set +e  # the helpers report their own failures
. tests/lib/e2e.sh
rb_require_test_env

# Eight seconds at 120 BPM: a decaying kick on every beat, a swelling low tone, a chord, and hi-hat
# noise between the beats, a little more of it on the right.
track="$RB_WORK/groove.flac"
beat='mod(t\,0.5)'  # commas inside the filter's arguments are escaped
offbeat='mod(t+0.25\,0.5)'
music="0.45*sin(2*PI*55*t)*exp(-9*$beat)+0.16*sin(2*PI*110*t)*(0.6+0.4*sin(2*PI*0.25*t))"
music="$music+0.05*(sin(2*PI*220*t)+sin(2*PI*277.18*t)+sin(2*PI*329.63*t))"
left="$music+0.12*(2*random(0)-1)*exp(-35*$offbeat)"
right="$music+0.18*(2*random(1)-1)*exp(-35*$offbeat)"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "aevalsrc=$left|$right:d=8:s=44100" "$track" ||
  rb_fail "could not generate the track"

rb_start build-screenshot/bin/ringbeat
rb_wait_program_window 15 >/dev/null
rb_root_children >"$RB_WORK/before"
rb_choose_file "$track"
window=$(rb_wait_new_window "$RB_WORK/before" 10)
sleep "$seconds_in"
mkdir -p "$(dirname "$output")"
import -window "$window" -depth 8 "png:$output" || rb_fail "screenshot failed"
rb_wait_exit 15
[ "$RB_EXIT_CODE" = 0 ] || rb_fail "ringbeat ended with $RB_EXIT_CODE"
echo "wrote $output"
