#!/usr/bin/env bash
# A file the user may not read, picked in the dialog: the program, run as an unprivileged user
# (the tests run as root, who may read anything), refuses it with 6 on the second line and
# the notice, and exits 0. A readable file beside it plays, so the refusal is the file's mode.
# The user gets a sound server of its own; the display accepts any local client.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}"
[ "$(id -u)" = 0 ] || rb_skip "needs root to run the program as another user"
command -v setpriv >/dev/null || rb_skip "setpriv is missing"

nobody=65534
as_nobody=(setpriv --reuid=$nobody --regid=$nobody --clear-groups)
notice="Chybný nebo žádný soubor"
# The user must reach its home, its files and the program.
chmod 755 "$RINGBEAT_TEST_ENV_DIR" "$RB_WORK"
home=$RB_WORK/nobody-home
pulse_dir=$RB_WORK/nobody-pulse  # the user's sound server's socket, and its runtime folder
runtime=$pulse_dir/runtime
mkdir -p "$home" "$RB_WORK/music" "$pulse_dir"
mkdir -m 700 "$runtime"
chown "$nobody:$nobody" "$home" "$pulse_dir" "$runtime"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=f=440:r=44100:d=1" -ac 2 "$RB_WORK/music/mine.wav"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=f=440:r=44100:d=1" -ac 2 "$RB_WORK/music/open.wav"
chmod 600 "$RB_WORK/music/mine.wav"
chmod 644 "$RB_WORK/music/open.wav"
"${as_nobody[@]}" test -r "$RB_WORK/music/mine.wav" && rb_fail "the user can still read the private file"

rb_pulseaudio_start "$pulse_dir" own_sink env HOME="$home" "${as_nobody[@]}" ||
  rb_fail "the user's sound server did not start"
_rb_pids+=("$RB_PULSE_PID")
server=$RB_PULSE_SERVER

failures=0
for file in mine.wav open.wav; do
  errors=()
  # Leak checks stay with the other runs: as this user, LeakSanitizer cannot name the GL
  # driver's module its suppression is written for.
  rb_start "PULSE_SERVER=$server" "HOME=$home" "XDG_RUNTIME_DIR=$runtime" \
    ASAN_OPTIONS=detect_leaks=0 "${as_nobody[@]}" "$RINGBEAT_BIN"
  rb_wait_program_window 15 >/dev/null
  rb_choose_file "$RB_WORK/music/$file"
  if [ "$file" = mine.wav ]; then
    box=$(rb_wait_window_named "$notice" 10)
    rb_focus "$box"
    rb_keys Return
  fi
  rb_wait_exit 15
  mapfile -t lines <"$RB_WORK/stdout"
  [ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
  [ "${lines[0]:-}" = 0 ] || errors+=("first line '${lines[0]:-}': the user's sound server was not reached")
  if [ "$file" = mine.wav ]; then
    # Not opened, so the play call has no stream (audio/engine.h: 6).
    [ "${lines[1]:-}" = 6 ] || errors+=("second line '${lines[1]:-}', want 6")
  else
    [ "${lines[1]:-}" = 0 ] || errors+=("second line '${lines[1]:-}'")
  fi
  rb_case_report "$file" "${lines[*]}"
done
[ "$failures" -eq 0 ] || rb_fail "$failures case(s) failed"
echo "ok"
