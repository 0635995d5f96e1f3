# Diagnostics of tests/lib/e2e.sh (sourced by it, not by tests): the deadline before ctest's
# timeout and the program's stacks when a wait is overdue.

# _rb_arm_deadline: when ctest gives the test RB_TEST_TIMEOUT_S seconds (see the e2e functions
# in tests/CMakeLists.txt), fails it 30 s before that, with the program's stacks and
# output, rather than leaving ctest to kill it without a word.
_rb_arm_deadline() {
  local seconds=$((${RB_TEST_TIMEOUT_S:-0} - 30))
  [ "$seconds" -gt 0 ] || return 0
  (
    sleep "$seconds" &
    sleeper=$!
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    wait "$sleeper" || exit 0
    echo "FAIL: still running $seconds s after the start, 30 s before ctest's timeout" >&2
    rb_dump_stacks "at the test's deadline"
    if [ -s "$RB_WORK/stderr" ]; then
      echo "--- program stderr (last lines):" >&2
      grep -v -e 'dconf' -e '^$' "$RB_WORK/stderr" | tail -n 20 >&2
    fi
    kill -USR2 "$_rb_main_pid" 2>/dev/null
  ) &
  _rb_pids+=($!)
}

# rb_dump_stacks WHY: writes the stack of every thread of the started program to stderr (the
# test's log), and the program's child processes: the evidence of where a program that takes
# far too long is waiting. gdb stops the program while it reads them (a few seconds), so this
# is only called once a wait is already overdue.
rb_dump_stacks() {
  local pid=${RB_PID:-}
  [ -n "$pid" ] || pid=$(cat "$RB_WORK/program.pid" 2>/dev/null)
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  echo "--- $(date +%T.%N | cut -c1-12) stacks of the program (pid $pid), $*:" >&2
  ps -o pid,stat,wchan:24,etime,args --ppid "$pid" 2>/dev/null | sed 's/^/  child: /' >&2
  if command -v gdb >/dev/null; then
    timeout 60 gdb -nx -batch -p "$pid" -ex 'set pagination off' -ex 'thread apply all bt' \
      2>&1 | grep -E '^(Thread|#)' >&2
  else
    echo "  (no gdb)" >&2
  fi
  echo "--- end of stacks" >&2
}

# _rb_window_log_start: when the test is given WINDOW_LOG (tests/support/window_log, as
# ringbeat_desktop_test does), keeps what the X server does with the top-level windows of
# $DISPLAY in $RB_WORK/windows.log from now on: rb_fail prints it. A window shown for a few
# milliseconds is there too, which polling misses.
_rb_window_log_start() {
  [ -n "${WINDOW_LOG:-}" ] && [ -x "$WINDOW_LOG" ] || return 0
  "$WINDOW_LOG" >"$RB_WORK/windows.log" 2>&1 &
  _rb_pids+=($!)
  rb_poll 5 grep -q ' ready$' "$RB_WORK/windows.log" 2>/dev/null && return 0
  rb_fail "window_log did not start: $(cat "$RB_WORK/windows.log")"
}

# rb_print_window_log: writes the X server's top-level window events since the test began to
# stderr (see _rb_window_log_start), in seconds from the log's start, with the choice of the
# file (RB_CHOSEN_NS) marked; the creating client's pid names the program (RB_PID).
rb_print_window_log() {
  [ -n "$RB_WORK" ] && [ -s "$RB_WORK/windows.log" ] || return 0
  echo "--- the X server's top-level windows, s from the test's start (the program: pid $(cat "$RB_WORK/program.pid" 2>/dev/null)):" >&2
  # Only the last 13 digits of the ns clock: awk's doubles hold those exactly.
  awk -v chosen="${RB_CHOSEN_NS:-}" '
    function s(ns) { v = substr(ns, length(ns) - 12) + 0; return v < t0 ? v + 1e13 : v }
    NR == 1 { t0 = 0; t0 = s($1) }
    chosen != "" && !marked && s($1) >= s(chosen) {
      printf "  %.3f (the choice: Return pressed)\n", (s(chosen) - t0) / 1e9; marked = 1
    }
    { $1 = sprintf("%.3f", (s($1) - t0) / 1e9); print "  " $0 }' "$RB_WORK/windows.log" |
    tail -n 60 >&2
}
