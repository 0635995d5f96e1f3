# Diagnostics of tests/lib/e2e.sh (sourced by it, not by tests): the deadline before ctest's
# timeout and the program's stacks when a wait is overdue.

# _rb_arm_deadline: when ctest gives the test RB_TEST_TIMEOUT_S seconds (see the e2e functions
# in tests/app/CMakeLists.txt), fails it 30 s before that, with the program's stacks and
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
