#!/usr/bin/env bash
# The user closes the window mid-track (the window manager's WM_DELETE_WINDOW message, sent by
# close_window since the test display has none): the program ends at once with exit code 0,
# without a crash or a core file.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}" "${CLOSE_WINDOW:?}"

track_seconds=10
ffmpeg -nostdin -v error -y -f lavfi -i "sine=f=440:r=44100:d=$track_seconds" -ac 2 \
  "$RB_WORK/track.wav" || rb_fail "could not generate the track"

RINGBEAT_BIN=$(realpath "$RINGBEAT_BIN")  # the runs start in the scratch folder
cd "$RB_WORK" || rb_fail "no scratch folder"
ulimit -c unlimited  # a crash would leave ./core here
rb_start "$RINGBEAT_BIN"
rb_wait_program_window 15 >/dev/null
rb_root_children >"$RB_WORK/before"
rb_choose_file "$RB_WORK/track.wav"
window=$(rb_wait_new_window "$RB_WORK/before" 10)
sleep 1.5
rb_running || rb_fail "ended before the window was closed"
"$CLOSE_WINDOW" "$window" || rb_fail "could not send the close message"
closed_ns=$(date +%s%N)
rb_wait_exit 10
errors=()
echo "ended $(((RB_EXIT_NS - closed_ns) / 1000000)) ms after the close"
[ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
[ $(((RB_EXIT_NS - closed_ns) / 1000000000)) -lt 3 ] || errors+=("did not end at once")
[ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout '$(rb_stdout_lines)'")
compgen -G "$RB_WORK/core*" >/dev/null && errors+=("a core file was left")
[ ${#errors[@]} -eq 0 ] || rb_fail "$(printf '%s; ' "${errors[@]}")"
echo "ok"
