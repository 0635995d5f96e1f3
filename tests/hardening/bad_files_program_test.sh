#!/usr/bin/env bash
# The real program over a representative part of the broken-file corpus, each file picked in
# its open dialog: a file it cannot play gives 0 and 6 on stdout, the notice and exit 0
# once the notice is dismissed; a file it can play plays, and the program ends by itself about
# when the track ends, exit 0, with "0" on both lines. Never a crash, a hang or a silent wait.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}" "${BAD_CORPUS_SCRIPT:?}"

notice="Chybný nebo žádný soubor"
corpus=$RB_WORK/corpus
bash "$BAD_CORPUS_SCRIPT" "$corpus" 2 || rb_fail "the corpus script failed"
mkfifo "$corpus/pipe.wav"  # nobody ever writes to it

# case | file (printf %b escapes) | refused, or plays SECONDS (what is left of the track)
cases=(
  "empty file|empty.mp3|refused"
  "random bytes named .mp3|random.mp3|refused"
  "FLAC cut inside its header|truncated-at-4.flac|refused"
  "FIFO that never delivers|pipe.wav|refused"
  "WAV cut in half|truncated-half.wav|plays 1"
  "WAV header claiming ten times more|claims-ten-times-more.wav|plays 2"
  "MP3 corrupt in the middle|corrupt-middle.mp3|plays 2"
  "eight channels at 48 kHz|eight-channels.wav|plays 2"
  "192 kHz FLAC|rate-192k.flac|plays 2"
  "a single frame|one-frame.wav|plays 0"
  "quotes in the name|quotes ' and \" in name.mp3|plays 2"
  "a newline in the name|new\\nline.flac|plays 2"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name file outcome <<<"$entry"
  file=$(printf '%b' "$file")
  errors=()
  rb_start "$RINGBEAT_BIN"
  rb_wait_program_window 15 >/dev/null
  rb_choose_file "$corpus/$file"
  confirmed_ns=$RB_CHOSEN_NS
  if [ "$outcome" = refused ]; then
    box=$(rb_wait_window_named "$notice" 10)
    rb_running || errors+=("ended before the notice was dismissed")
    rb_focus "$box"
    rb_keys Return
    rb_wait_exit 10
  else
    seconds=${outcome#plays }
    rb_wait_exit $((seconds + 15))
    rb_check_track_end "$confirmed_ns" $((seconds * 1000)) >/dev/null || errors+=("$RB_TRACK_END_PROBLEM")
    elapsed_ms=$RB_TRACK_END_MS
  fi
  mapfile -t lines <"$RB_WORK/stdout"
  [ "${#lines[@]}" -eq 2 ] || errors+=("stdout has ${#lines[@]} lines: ${lines[*]}")
  if [ "$outcome" = refused ]; then
    # Not opened, so the play call has no stream (audio/engine.h: 6).
    [ "${lines[*]}" = "0 6" ] || errors+=("stdout '${lines[*]}', want 0 and 6")
  else
    [ "${lines[*]}" = "0 0" ] || errors+=("stdout '${lines[*]}', want 0 and 0")
  fi
  [ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
  rb_case_report "case '$name'" "${lines[*]}${elapsed_ms:+, ended ${elapsed_ms} ms after the choice}" \
    "$RB_WORK/stderr"
  unset elapsed_ms
done
[ "$failures" -eq 0 ] || rb_fail "$failures case(s) failed"
echo "ok"
