#!/usr/bin/env bash
# The screen saver is held off while a track plays: a stand-in org.freedesktop.ScreenSaver on
# a private session bus sees exactly one Inhibit from the program while it plays, and its
# UnInhibit with the same cookie (or the program leaving the bus) once it has ended, at the
# track's end and after q alike. With a bus but no such service, and with no bus at all, the
# program plays as before, prints nothing on stderr and starts no bus.
# The stand-in's log is read only for the runs on its bus.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
[ -n "${RINGBEAT_BIN:-}" ] || rb_fail "RINGBEAT_BIN is not set (ringbeat not built)"
: "${SIGNAL_MATCH:?}" "${SCREEN_SAVER_STANDIN:?}"

# Its window must still be there for q (rb_window_track_seconds).
"$SIGNAL_MATCH" generate "$RB_WORK/tone.wav" "$(rb_window_track_seconds 3)" || rb_fail "generate"

rb_private_bus  # the stand-in offers the service here
bus=$RB_BUS_ADDRESS
rb_private_bus  # nobody offers it here
bare_bus=$RB_BUS_ADDRESS

events=$RB_WORK/screensaver.log
DBUS_SESSION_BUS_ADDRESS=$bus "$SCREEN_SAVER_STANDIN" >"$events" 2>"$RB_WORK/standin.err" &
_rb_pids+=($!)
rb_poll 5 grep -qx ready "$events" || rb_fail "the stand-in did not start: $(cat "$RB_WORK/standin.err")"

mkdir -m 700 "$RB_WORK/runtime-without-bus"
# Without a bus, GIO would start one through dbus-launch; this one only says it was asked.
mkdir "$RB_WORK/bin"
printf '#!/bin/sh\n: >"%s/dbus-launch-ran"\nexit 1\n' "$RB_WORK" >"$RB_WORK/bin/dbus-launch"
chmod +x "$RB_WORK/bin/dbus-launch"
# case | bus: standin, bare or none | end: track or q
cases=(
  "stand-in, track's end|standin|track"
  "stand-in, q|standin|q"
  "bus without the service|bare|track"
  "no bus|none|track"
)
# stderr must stay empty: the leak checker's list of the suppressions it used is left out (a
# leak it finds is still printed).
quiet_sanitizer=(LSAN_OPTIONS=print_suppressions=0)
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name which end <<<"$entry"
  case $which in
    standin) env_args=("DBUS_SESSION_BUS_ADDRESS=$bus") ;;
    bare) env_args=("DBUS_SESSION_BUS_ADDRESS=$bare_bus") ;;
    none) env_args=(-u DBUS_SESSION_BUS_ADDRESS "XDG_RUNTIME_DIR=$RB_WORK/runtime-without-bus"
      "PATH=$RB_WORK/bin:$PATH") ;;
  esac
  mark=$(wc -l <"$events")
  rb_root_children >"$RB_WORK/before"
  rb_start "${env_args[@]}" "${quiet_sanitizer[@]}" "$RINGBEAT_BIN" "$RB_WORK/tone.wav"
  window=$(rb_wait_new_window "$RB_WORK/before" 10)
  sleep 1  # playing
  while_playing=$(tail -n +$((mark + 1)) "$events")
  if [ "$end" = q ]; then
    rb_focus "$window"
    rb_keys q
  fi
  rb_wait_exit 10
  sleep 0.5  # the stand-in hears of the end
  after=$(tail -n +$((mark + 1)) "$events")

  errors=()
  [ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
  [ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout is not 0 and 0")
  [ ! -s "$RB_WORK/stderr" ] || errors+=("stderr: $(head -c 300 "$RB_WORK/stderr")")
  if [ "$which" = standin ]; then
    inhibits=$(grep -c '^inhibit ' <<<"$while_playing")
    [ "$inhibits" = 1 ] || errors+=("$inhibits Inhibit calls while playing, want 1: $while_playing")
    read -r _ sender cookie app <<<"$(grep '^inhibit ' <<<"$while_playing" | head -n1)"
    [[ $app == "ringbeat |"* ]] || errors+=("application name in '$app'")
    [ "$(grep -c '^inhibit ' <<<"$after")" = 1 ] || errors+=("more Inhibit calls later: $after")
    if grep -qx "uninhibit $sender $cookie" <<<"$after"; then
      echo "case '$name': released by UnInhibit"
    elif grep -qx "gone $sender" <<<"$after"; then
      echo "case '$name': released by leaving the bus"
    else
      errors+=("neither UnInhibit $cookie nor the end of $sender seen: $after")
    fi
    grep -q "^uninhibit $sender " <<<"$while_playing" && errors+=("released while playing")
  fi
  [ ! -e "$RB_WORK/dbus-launch-ran" ] || errors+=("it tried to start a bus (dbus-launch)")
  rb_case_report "case '$name'"
done
[ "$failures" -eq 0 ] || rb_fail "$failures case(s) failed"
