#!/usr/bin/env bash
# `ringbeat --listen` names what the desktop plays in its window's title (xprop): stand-in MPRIS
# players (tests/desktop/mpris/player_standin.cpp) on a private session bus change their titles and
# statuses, and within 1 s the title is the active player's "Artist — Title": the one playing,
# of two the later to start, else the last that played; a player that leaves is forgotten.
# When the bus goes away the program listens on, and q ends it with exit code 0.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}" "${MPRIS_STANDIN:?}"

rb_private_bus
export DBUS_SESSION_BUS_ADDRESS=$RB_BUS_ADDRESS
bus_pid=$RB_BUS_PID
export LSAN_OPTIONS=suppressions=$_rb_lib_dir/lsan.supp TSAN_OPTIONS=suppressions=$_rb_lib_dir/tsan.supp
dash=$'\u2014'
failures=0

# start_standin N: stand-in N, playing "First" by "Stand-in Artist", its stdin on fd_N.
start_standin() {
  mkfifo "$RB_WORK/in.$1"
  "$MPRIS_STANDIN" <"$RB_WORK/in.$1" >"$RB_WORK/out.$1" 2>"$RB_WORK/err.$1" &
  eval "standin_$1=\$!"
  _rb_pids+=($!)
  eval "exec {fd_$1}>\"$RB_WORK/in.$1\""
  rb_poll 10 grep -q '^name ' "$RB_WORK/out.$1" || rb_fail "stand-in $1 took no name: $(cat "$RB_WORK/err.$1")"
}
# quit_standin NAME: the stand-in that owns NAME ends (its stdin stays open in the others).
quit_standin() {
  gdbus call --session --dest "$1" --object-path /org/mpris/MediaPlayer2 \
    --method org.mpris.MediaPlayer2.Quit >/dev/null || rb_fail "no Quit for $1"
}
to_standin() { local fd="fd_$1"; echo "$2" >&"${!fd}"; }

title_is() { [ "$(rb_window_title "$window")" = "$1" ]; }
# expect_title WHAT TITLE SECONDS: the window's title becomes TITLE within SECONDS (times the
# sanitizers' patience); prints how long it took.
expect_title() {
  local start_ns=$(date +%s%N)
  if rb_poll -i 0.02 $(($3 * RB_PATIENCE)) title_is "$2"; then
    echo "$1: title after $((($(date +%s%N) - start_ns) / 1000000)) ms"
  else
    echo "FAIL: $1: title '$(rb_window_title "$window")', expected '$2'" >&2
    failures=$((failures + 1))
  fi
}

start_standin 1
rb_root_children >"$RB_WORK/before"
rb_start "$RINGBEAT_BIN" --listen
window=$(rb_wait_new_window "$RB_WORK/before" 10)
expect_title "a player that was there first" "Stand-in Artist $dash First" 5

to_standin 1 "title New Song"
expect_title "its title changes" "Stand-in Artist $dash New Song" 1
to_standin 1 "artist Someone Else"
expect_title "its artist changes" "Someone Else $dash New Song" 1

start_standin 2
to_standin 2 "title Other"
expect_title "a second player starts playing" "Stand-in Artist $dash Other" 1
to_standin 2 "status Paused"
expect_title "the second pauses: the one playing" "Someone Else $dash New Song" 1
to_standin 1 "status Paused"
sleep 0.3
expect_title "both paused: the last that played" "Someone Else $dash New Song" 1
quit_standin org.mpris.MediaPlayer2.ringbeat
expect_title "the last that played leaves: the other" "Stand-in Artist $dash Other" 1
quit_standin "org.mpris.MediaPlayer2.ringbeat.instance$standin_2"
expect_title "no player left" "" 1

# The bus goes away: the program listens on until q.
kill "$bus_pid"
sleep 1
rb_running || { echo "FAIL: the program ended when the bus went away" >&2; failures=$((failures + 1)); }
rb_focus "$window"
rb_keys q
rb_wait_exit 10
[ "$RB_EXIT_CODE" = 0 ] || { echo "FAIL: exit code $RB_EXIT_CODE after q" >&2; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || { cat "$RB_WORK/stderr" >&2; rb_fail "$failures check(s) failed"; }
echo "listen title: all checks passed"
