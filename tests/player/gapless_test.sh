#!/usr/bin/env bash
# `ringbeat a.flac b.flac`, one signal cut at an exact sample into two files, against the
# recording of the test sink's monitor:
#  - same rate and channels: the recording holds the uncut signal whole, every 10 ms block at
#    one lag (max_slip 0), so not one sample was inserted or lost at the join;
#  - the same after a seek into the first file's last second (the seek opens a new stream);
#  - with --loop playlist, the second file's end into the first one again, the same way;
#  - the second file at another rate (a stream of its own): it follows within max_gap_ms of the
#    first one's end, the bound the several-files test keeps.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
[ -n "${RINGBEAT_BIN:-}" ] || rb_fail "RINGBEAT_BIN is not set (ringbeat not built)"
: "${SIGNAL_MATCH:?}"
command -v playerctl >/dev/null || rb_fail "playerctl is missing (scripts/install-deps.sh test)"
max_gap_ms=100
[ -n "$(rb_sanitizer "$RINGBEAT_BIN")" ] && max_gap_ms=300

failures=0
fail_case() {
  echo "case '$1' FAILED: $2" >&2
  failures=$((failures + 1))
}

# cut_signal SOURCE FRAME A B [B_RATE]: SOURCE's frames before FRAME into A, the rest into B (at B_RATE
# when given), both FLAC.
cut_signal() {
  ffmpeg -nostdin -loglevel error -y -i "$1" -af "atrim=end_sample=$2" -c:a flac "$3" &&
    ffmpeg -nostdin -loglevel error -y -i "$1" -af "atrim=start_sample=$2${5:+,aresample=$5}" \
      -c:a flac "$4" || rb_fail "cutting $1 at $2"
}

# play CASE FILE...: plays the files to the end (a seek first when SEEK_TO is set, in seconds,
# once the player is on the bus); the recording of it is left in $RB_WORK/part.raw.
play() {
  local name=$1 mark
  shift
  mark=$(rb_recorded_frames)
  rb_start LSAN_OPTIONS=print_suppressions=0 "$RINGBEAT_BIN" "$@"
  if [ -n "${SEEK_TO:-}" ]; then
    rb_poll 10 sh -c 'playerctl -l 2>/dev/null | grep -qx ringbeat' || fail_case "$name" "no player on the bus"
    playerctl -p ringbeat position "$SEEK_TO" || fail_case "$name" "playerctl position $SEEK_TO"
  fi
  rb_wait_exit 60
  sleep 0.3  # the recorder catches up
  [ "$RB_EXIT_CODE" = 0 ] || fail_case "$name" "exit code $RB_EXIT_CODE"
  [ "$(rb_stdout_lines | tr '\n' ' ')" = "0 0 0 " ] || fail_case "$name" "stdout: $(rb_stdout_lines | tr '\n' ' ')"
  tail -c +$((mark * 2 + 1)) "$RB_RECORDING" >"$RB_WORK/part.raw"
}

# check_whole CASE REFERENCE: the recording holds REFERENCE whole, every block at one lag.
check_whole() {
  local result
  result=$("$SIGNAL_MATCH" compare "$2" "$RB_WORK/part.raw")
  echo "$1: $(tr '\n' ' ' <<<"$result")"
  grep -qx 'match=yes' <<<"$result" || fail_case "$1" "not recorded whole"
  grep -qx 'max_slip=0' <<<"$result" || fail_case "$1" "samples inserted or lost: $(grep max_slip <<<"$result")"
}

rb_record_start
rate=$RB_RATE_HZ

# --- Same format -----------------------------------------------------------------------------
"$SIGNAL_MATCH" generate "$RB_WORK/whole.wav" 3 --rate "$rate" || rb_fail "generate"
# Off any block or packet boundary.
cut_signal "$RB_WORK/whole.wav" $((rate * 3 / 2 + 17)) "$RB_WORK/a.flac" "$RB_WORK/b.flac"
play "same format" "$RB_WORK/a.flac" "$RB_WORK/b.flac"
check_whole "same format" "$RB_WORK/whole.wav"

# --- A seek into the first file's last second ------------------------------------------------
seconds=$(rb_window_track_seconds 4)  # its seek waits for the player's bus name
"$SIGNAL_MATCH" generate "$RB_WORK/long.wav" $((seconds + 1)) --rate "$rate" || rb_fail "generate"
cut_signal "$RB_WORK/long.wav" $((rate * seconds + 17)) "$RB_WORK/c.flac" "$RB_WORK/d.flac"
# From a little after the seek's frame to the end.
ffmpeg -nostdin -loglevel error -y -i "$RB_WORK/long.wav" \
  -af "atrim=start_sample=$((rate * seconds - rate * 6 / 10))" "$RB_WORK/tail.wav" || rb_fail "tail"
SEEK_TO=$((seconds - 1)).2 play "seek" "$RB_WORK/c.flac" "$RB_WORK/d.flac"
check_whole "seek" "$RB_WORK/tail.wav"

# --- The tracks again (--loop playlist): the last one's end into the first one ------------------
ffmpeg -nostdin -loglevel error -y -i "$RB_WORK/whole.wav" -i "$RB_WORK/whole.wav" \
  -filter_complex concat=n=2:v=0:a=1 "$RB_WORK/twice.wav" || rb_fail "twice"
mark=$(rb_recorded_frames)
rb_start LSAN_OPTIONS=print_suppressions=0 "$RINGBEAT_BIN" --loop playlist "$RB_WORK/a.flac" "$RB_WORK/b.flac"
# Twice through and into a third time (a line per track started, after the sound output's),
# then ended: the recording then holds both rounds.
third_round() { [ "$(wc -l <"$RB_WORK/stdout")" -ge 6 ]; }
rb_poll 40 third_round || fail_case "loop" "no third round: stdout $(rb_stdout_lines | tr '\n' ' ')"
sleep 0.3
kill -TERM "$RB_PID" 2>/dev/null
rb_wait_exit 10
sleep 0.3
[ "$RB_EXIT_CODE" = 143 ] || fail_case "loop" "exit code $RB_EXIT_CODE after SIGTERM"
tail -c +$((mark * 2 + 1)) "$RB_RECORDING" >"$RB_WORK/part.raw"
check_whole "loop" "$RB_WORK/twice.wav"

# --- Another rate ------------------------------------------------------------------------------
other=$((rate == 44100 ? 48000 : 44100))
cut_signal "$RB_WORK/whole.wav" $((rate * 3 / 2 + 17)) "$RB_WORK/e.flac" "$RB_WORK/f.flac" "$other"
play "other rate" "$RB_WORK/e.flac" "$RB_WORK/f.flac"
pieces=$("$SIGNAL_MATCH" pieces "$RB_WORK/whole.wav" "$RB_WORK/part.raw")
echo "other rate: $(tr '\n' ' ' <<<"$pieces")"
# The first piece from the first file's start, and the one that holds the second file's
# first frames: the frames between them beyond the signal's own are the gap.
read -r _ begin1 _ source1 _ <<<"$(awk -v lead=$((rate / 10)) '$4 >= lead - 441 && $4 <= lead + 441 { print; exit }' <<<"$pieces")"
read -r _ begin2 _ source2 _ <<<"$(awk -v cut=$((rate * 3 / 2 + 17)) '$4 >= cut - 441 && $4 <= cut + 882 { print; exit }' <<<"$pieces")"
if [ -z "$begin1" ] || [ -z "$begin2" ]; then
  fail_case "other rate" "the files' starts are not both in the recording"
else
  gap_ms=$((((begin2 - source2) - (begin1 - source1)) * 1000 / rate))
  echo "other rate: gap_ms=$gap_ms"
  [ "$gap_ms" -le "$max_gap_ms" ] || fail_case "other rate" "the second file started $gap_ms ms after the first one's end"
  [ "$gap_ms" -ge -20 ] || fail_case "other rate" "the second file started ${gap_ms#-} ms early"
fi

rb_record_stop
[ "$failures" = 0 ] || rb_fail "$failures case(s) failed"
echo "PASS"
