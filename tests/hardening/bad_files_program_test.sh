#!/usr/bin/env bash
# The real program over a representative part of the broken-file corpus, each file picked in
# its open dialog: a file it cannot play gives a non-zero second line, the notice and exit 0
# once the notice is dismissed; a file it can play plays, and the program ends by itself about
# when the track ends, exit 0, with "0" on both lines. Never a crash, a hang or a silent wait.
. "$(dirname "$0")/../app/lib.sh"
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
    elapsed_ms=$(((RB_EXIT_NS - confirmed_ns) / 1000000))
    # From the confirming key press: the dialog closes and the stream starts within a second or
    # so, and the end must not come before the track's.
    [ "$elapsed_ms" -ge $((seconds * 1000 - 200)) ] || errors+=("ended after ${elapsed_ms} ms")
    [ "$elapsed_ms" -le $((seconds * 1000 + $(rb_late_slack_ms))) ] || errors+=("ended only after ${elapsed_ms} ms")
  fi
  mapfile -t lines <"$RB_WORK/stdout"
  [ "${#lines[@]}" -eq 2 ] || errors+=("stdout has ${#lines[@]} lines: ${lines[*]}")
  if [ "$outcome" = refused ]; then
    [[ ${lines[1]:-} =~ ^-?[1-9][0-9]*$ ]] || errors+=("second line '${lines[1]:-}' is not a non-zero code")
  else
    [ "${lines[*]}" = "0 0" ] || errors+=("stdout '${lines[*]}', want 0 and 0")
  fi
  [ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
  if [ ${#errors[@]} -gt 0 ]; then
    echo "case '$name': $(printf '%s; ' "${errors[@]}")" >&2
    sed 's/^/  stderr: /' "$RB_WORK/stderr" | grep -v -i dconf | head -20 >&2
    failures=$((failures + 1))
  else
    echo "case '$name': ok (${lines[*]}${elapsed_ms:+, ended ${elapsed_ms} ms after the choice})"
  fi
  unset elapsed_ms
done
[ "$failures" -eq 0 ] || rb_fail "$failures case(s) failed"
echo "ok"
