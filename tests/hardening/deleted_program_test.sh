#!/usr/bin/env bash
# A file deleted between the choice and its opening: the program refuses it (second line
# 6, the notice) and exits 0. To hold the program between the two, its sound server is
# stopped (SIGSTOP) before the choice: after the dialog has closed the program waits for the
# server in its start-up; the file is deleted then and the server let go.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}"

notice="Chybný nebo žádný soubor"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=f=440:r=44100:d=1" -ac 2 "$RB_WORK/going.wav"
rb_pulseaudio_start "$RB_WORK/pulse" own_sink || rb_fail "own sound server did not start"
pulse_pid=$RB_PULSE_PID
_rb_pids+=("$pulse_pid")
server=$RB_PULSE_SERVER

rb_start "PULSE_SERVER=$server" "$RINGBEAT_BIN"
dialog=$(rb_wait_program_window 15)
kill -STOP "$pulse_pid"
rb_choose_file "$RB_WORK/going.wav"
# The dialog is gone once the choice is made; the program then waits for the stopped server.
rb_poll -i 0.02 2 _rb_window_gone "$dialog"
[ -s "$RB_WORK/stdout" ] && rb_fail "the program went on without its sound server"
rm "$RB_WORK/going.wav"
kill -CONT "$pulse_pid"

box=$(rb_wait_window_named "$notice" 10)
rb_focus "$box"
rb_keys Return
rb_wait_exit 10
mapfile -t lines <"$RB_WORK/stdout"
errors=()
[ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
[ "${lines[0]:-}" = 0 ] || errors+=("first line '${lines[0]:-}'")
# Not opened, so the play call has no stream (audio/engine.h: 6).
[ "${lines[1]:-}" = 6 ] || errors+=("second line '${lines[1]:-}', want 6")
[ ${#errors[@]} -eq 0 ] || rb_fail "$(printf '%s; ' "${errors[@]}")"
echo "ok (${lines[*]})"
