#!/usr/bin/env bash
# RUNS runs in a row of a short track, each picked in the dialog: every one must end by itself
# with exit code 0 at the track's end (rb_check_track_end's bounds), without a crash or a core
# file. Prints how long
# after the track's end each run ended (from the confirming key press, so it includes start-up).
# Usage (inside scripts/with-test-env.sh): exit_runs.sh [RUNS] [TRACK_SECONDS]
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}"
runs=${1:-100}
track_seconds=${2:-1}

ffmpeg -nostdin -v error -y -f lavfi -i "sine=f=440:r=44100:d=$track_seconds" -ac 2 \
  "$RB_WORK/track.wav" || rb_fail "could not generate the track"
RINGBEAT_BIN=$(realpath "$RINGBEAT_BIN")  # the runs start in the scratch folder
cd "$RB_WORK" || rb_fail "no scratch folder"
ulimit -c unlimited  # a crash would leave ./core here

failures=0
late_ms=()
for ((run = 1; run <= runs; run++)); do
  rb_start "$RINGBEAT_BIN"
  rb_wait_program_window 15 >/dev/null
  rb_choose_file "$RB_WORK/track.wav"
  confirmed_ns=$RB_CHOSEN_NS
  rb_wait_exit $((track_seconds + 10))
  problem=""
  rb_check_track_end "$confirmed_ns" $((track_seconds * 1000)) >/dev/null ||
    problem+="$RB_TRACK_END_PROBLEM; "
  after_ms=$((RB_TRACK_END_MS - track_seconds * 1000))
  [ "$RB_EXIT_CODE" = 0 ] || problem+="exit code $RB_EXIT_CODE; "
  [ "$(rb_stdout_lines)" = $'0\n0' ] || problem+="stdout '$(rb_stdout_lines | tr '\n' ' ')'; "
  compgen -G "$RB_WORK/core*" >/dev/null && problem+="core file; "
  if [ -n "$problem" ]; then
    echo "run $run: $problem" >&2
    failures=$((failures + 1))
    rm -f "$RB_WORK"/core*
  fi
  late_ms+=("$after_ms")
done
sorted=$(printf '%s\n' "${late_ms[@]}" | sort -n)
echo "runs=$runs failures=$failures"
echo "end_after_track_ms min=$(head -1 <<<"$sorted") median=$(sed -n "$(((runs + 1) / 2))p" <<<"$sorted") max=$(tail -1 <<<"$sorted")"
[ "$failures" -eq 0 ] || rb_fail "$failures of $runs runs did not end cleanly"
echo "ok"
