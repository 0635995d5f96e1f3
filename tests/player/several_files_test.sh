#!/usr/bin/env bash
# `ringbeat FILE...` and a FOLDER, against the recording of the test sink's monitor:
#  - three files of different rates and channel counts, a damaged file among them, play in
#    order in one window: each recorded whole (signal_match pieces against the file resampled
#    to the sink's rate), each starting within 100 ms of the previous one's end; the damaged
#    one is skipped with its reason on stderr; stdout is a line per track (0, 0, 6, 0, 0); exit
#    0 after the last;
#  - a folder plays its audio files in natural name order (2 before 10), its other files left
#    out; `n` goes on to the next file at once;
#  - when none of the files plays: the notice, stdout "0", "6", "6".
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
[ -n "${RINGBEAT_BIN:-}" ] || rb_fail "RINGBEAT_BIN is not set (ringbeat not built)"
: "${SIGNAL_MATCH:?}" "${KEY_PROBE:?}"
max_gap_ms=100
# A sanitized program opens and starts a stream several times slower (63 ms seen under TSan
# with the load average at 100); the bound is the normal build's.
[ -n "$(rb_sanitizer "$RINGBEAT_BIN")" ] && max_gap_ms=300

failures=0
fail_case() {
  echo "case '$1' FAILED: $2" >&2
  failures=$((failures + 1))
}

# make_track NAME SECONDS RATE CHANNELS: the file, and its left channel at the sink's rate
# (what the recording holds of it) as NAME.ref.wav.
make_track() {
  "$SIGNAL_MATCH" generate "$RB_WORK/$1" "$2" --rate "$3" --channels "$4" || rb_fail "generate $1"
  ffmpeg -nostdin -loglevel error -y -i "$RB_WORK/$1" -af "pan=mono|c0=c0" -ar "$RB_RATE_HZ" \
    -c:a pcm_s16le "$RB_WORK/$1.ref.wav" || rb_fail "reference of $1"
}

# check_in_order CASE FROM_FRAME NAME...: the recording from FROM_FRAME holds each file whole,
# in this order, each within max_gap_ms of the one before.
check_in_order() {
  local name=$1 from=$2 previous_end="" track
  shift 2
  tail -c +$((from * 2 + 1)) "$RB_RECORDING" >"$RB_WORK/part.raw"
  for track in "$@"; do
    local pieces frames
    pieces=$("$SIGNAL_MATCH" pieces "$RB_WORK/$track.ref.wav" "$RB_WORK/part.raw")
    echo "$track: $pieces"
    frames=$(($(stat -c %s "$RB_WORK/$track.ref.wav") / 2 - 22))
    # The piece that holds the file from its start (after its 100 ms of lead silence).
    read -r _ begin end source _ <<<"$(awk -v lead=$((RB_RATE_HZ / 10)) \
      '$4 >= lead - 441 && $4 <= lead + 441 { print; exit }' <<<"$pieces")"
    if [ -z "$begin" ]; then
      fail_case "$name" "$track: its start is not in the recording"
      return
    fi
    if [ $((source + end - begin)) -lt $((frames - RB_RATE_HZ / 50)) ]; then
      fail_case "$name" "$track: recorded up to frame $((source + end - begin)) of $frames"
    fi
    if [ -n "$previous_end" ]; then
      # From the previous file's last sample to this one's first (begin - source).
      local gap_ms=$(((begin - source - previous_end) * 1000 / RB_RATE_HZ))
      echo "$track: gap_after_previous_ms=$gap_ms"
      [ "$gap_ms" -le "$max_gap_ms" ] || fail_case "$name" "$track started $gap_ms ms after the previous one's end"
      [ "$gap_ms" -ge -20 ] || fail_case "$name" "$track started ${gap_ms#-} ms before the previous one's end"
    fi
    previous_end=$end
  done
}

rb_record_start

# --- Three files and a damaged one -----------------------------------------------------------
make_track a.wav 2 22050 1
make_track b.wav 2 48000 2
make_track c.wav 2 44100 2
printf 'RIFF this is no audio at all' >"$RB_WORK/damaged.wav"
mark=$(rb_recorded_frames)
rb_start LSAN_OPTIONS=print_suppressions=0 "$RINGBEAT_BIN" "$RB_WORK/a.wav" "$RB_WORK/damaged.wav" "$RB_WORK/b.wav" "$RB_WORK/c.wav"
rb_wait_exit 60
sleep 0.3
[ "$RB_EXIT_CODE" = 0 ] || fail_case files "exit code $RB_EXIT_CODE"
[ "$(rb_stdout_lines | tr '\n' ' ')" = "0 0 6 0 0 " ] || fail_case files "stdout: $(rb_stdout_lines | tr '\n' ' ')"
grep -q "damaged.wav: the file is not decodable audio" "$RB_WORK/stderr" ||
  fail_case files "no reason for the damaged file on stderr: $(head -c 300 "$RB_WORK/stderr")"
[ "$(grep -c . "$RB_WORK/stderr")" = 1 ] || fail_case files "stderr: $(head -c 300 "$RB_WORK/stderr")"
check_in_order files "$mark" a.wav b.wav c.wav

# --- A folder, and n -------------------------------------------------------------------------
mkdir "$RB_WORK/album"
seconds=$(rb_window_track_seconds 6)
# Another rate for each: the noise differs, so each file's pieces are its own.
make_track 10.wav 2 32000 2
make_track 2.wav "$seconds" 44100 2
cp "$RB_WORK/2.wav" "$RB_WORK/album/2 first.wav"
cp "$RB_WORK/10.wav" "$RB_WORK/album/10 second.wav"
printf '#EXTM3U\n%s\n' "$RB_WORK/a.wav" >"$RB_WORK/album/list.m3u"
printf 'notes' >"$RB_WORK/album/notes.txt"
mark=$(rb_recorded_frames)
rb_root_children >"$RB_WORK/before"
rb_start "$RINGBEAT_BIN" "$RB_WORK/album"
window=$(rb_wait_new_window "$RB_WORK/before" 10)
rb_focus "$window"
sleep 1.5
"$KEY_PROBE" n >/dev/null || rb_fail "key_probe n"
rb_wait_exit 30
sleep 0.3
[ "$RB_EXIT_CODE" = 0 ] || fail_case folder "exit code $RB_EXIT_CODE"
[ "$(rb_stdout_lines | tr '\n' ' ')" = "0 0 0 " ] || fail_case folder "stdout: $(rb_stdout_lines | tr '\n' ' ')"
tail -c +$((mark * 2 + 1)) "$RB_RECORDING" >"$RB_WORK/part.raw"
first=$("$SIGNAL_MATCH" pieces "$RB_WORK/2.wav.ref.wav" "$RB_WORK/part.raw" | head -1)
second=$("$SIGNAL_MATCH" pieces "$RB_WORK/10.wav.ref.wav" "$RB_WORK/part.raw" | head -1)
echo "2 first: $first"$'\n'"10 second: $second"
read -r _ b1 e1 _ <<<"$first"
read -r _ b2 e2 s2 _ <<<"$second"
if [ -z "$b1" ] || [ -z "$b2" ]; then
  fail_case folder "the two files are not both in the recording"
else
  played_ms=$(((e1 - b1) * 1000 / RB_RATE_HZ))
  echo "first_played_ms=$played_ms"
  [ "$b2" -gt "$b1" ] || fail_case folder "'10 second' played before '2 first'"
  [ "$played_ms" -lt $((seconds * 1000 - 1000)) ] || fail_case folder "n did not cut the first file short"
  # n is a cut, not a track's end: the bound is looser (102 ms seen under PipeWire).
  after_n_ms=$(((b2 - e1) * 1000 / RB_RATE_HZ))
  echo "second_after_n_ms=$after_n_ms"
  [ "$after_n_ms" -le $((max_gap_ms * 3)) ] || fail_case folder "the second file came $after_n_ms ms after n cut the first"
fi

# --- None plays ------------------------------------------------------------------------------
rb_start "$RINGBEAT_BIN" "$RB_WORK/damaged.wav" "$RB_WORK/missing.wav"
rb_dismiss_window "Chybný nebo žádný soubor" 15
rb_wait_exit 10
[ "$RB_EXIT_CODE" = 0 ] || fail_case none "exit code $RB_EXIT_CODE"
[ "$(rb_stdout_lines | tr '\n' ' ')" = "0 6 6 " ] || fail_case none "stdout: $(rb_stdout_lines | tr '\n' ' ')"
[ "$(grep -c 'skipped' "$RB_WORK/stderr")" = 2 ] || fail_case none "stderr: $(head -c 300 "$RB_WORK/stderr")"

rb_record_stop
[ "$failures" -eq 0 ] || rb_fail "$failures case(s) failed"
