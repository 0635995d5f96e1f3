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
runtime=$RB_WORK/pulse-runtime
mkdir -m 700 "$runtime"
# Off every D-Bus: the name a sound server claims there is the test environment's already.
DBUS_SESSION_BUS_ADDRESS=disabled: pulseaudio --daemonize=no --exit-idle-time=-1 -n --disable-shm=yes --use-pid-file=no \
  --load="module-null-sink" --load="module-native-protocol-unix socket=$runtime/native" \
  >"$RB_WORK/pulse.log" 2>&1 &
pulse_pid=$!
_rb_pids+=("$pulse_pid")
server=unix:$runtime/native
for _ in $(seq 100); do PULSE_SERVER=$server pactl info >/dev/null 2>&1 && break; sleep 0.05; done

rb_start "PULSE_SERVER=$server" "$RINGBEAT_BIN"
dialog=$(rb_wait_program_window 15)
kill -STOP "$pulse_pid"
rb_choose_file "$RB_WORK/going.wav"
# The dialog is gone once the choice is made; the program then waits for the stopped server.
for _ in $(seq 100); do
  xwininfo -id "$dialog" 2>/dev/null | grep -q 'IsViewable' || break
  sleep 0.02
done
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
