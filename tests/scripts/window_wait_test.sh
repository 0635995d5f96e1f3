#!/usr/bin/env bash
# The test rig's waits for a program's window (tests/lib/e2e.sh) with stand-in programs whose
# window stays, goes with the program as soon as it has appeared, or never comes.
# rb_wait_new_window gives the window that stays, and for the others fails saying that the
# program had ended, rather than waiting out its time for another window and then reporting
# none; rb_wait_window_shown also gives the window that came and went.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
command -v xmessage >/dev/null || rb_fail "xmessage is missing (x11-utils)"

lib=$(cd "$(dirname "$0")/../lib" && pwd)/e2e.sh
# A test of its own in the same desktop, around one wait (WAIT STANDIN WHEN): exit code and
# output are the wait's, which begins at once or once the stand-in has ended.
cat >"$RB_WORK/one_wait.sh" <<WAIT
. "$lib"
rb_require_test_env
rb_root_children >"\$RB_WORK/before"
rb_start bash -c "\$2"
if [ "\$3" = "after the end" ]; then while rb_running; do sleep 0.05; done; fi
"\$1" "\$RB_WORK/before" 10
WAIT

stays='exec xmessage -geometry +40+40 stays'
goes='exec xmessage -geometry +40+40 -timeout 1 goes'
none='sleep 0.3'
# case | the wait | the stand-in program (bash) | the wait begins | what it gives: the window,
# or "ended"
cases=(
  "window stays|rb_wait_new_window|$stays|at once|window"
  "window gone with the program|rb_wait_new_window|$goes|after the end|ended"
  "program ends without a window|rb_wait_new_window|$none|at once|ended"
  "shown: window stays|rb_wait_window_shown|$stays|at once|window"
  "shown: window gone with the program|rb_wait_window_shown|$goes|after the end|window"
  "shown: program ends without a window|rb_wait_window_shown|$none|at once|ended"
)
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name wait standin when want <<<"$entry"
  window=$(bash "$RB_WORK/one_wait.sh" "$wait" "$standin" "$when" 2>"$RB_WORK/wait.err")
  rc=$?
  problem=""
  if [ "$want" = window ]; then
    # The id must be the stand-in's own window, as the X server's log names its creator.
    if [ "$rc" != 0 ]; then
      problem="the wait failed (exit $rc)"
    elif ! grep -q "create $window .* xmessage\$" "$RB_WORK/windows.log"; then
      problem="gave '$window', not the stand-in's window"
    fi
  elif [ "$rc" = 0 ]; then
    problem="the wait gave '$window' for a program that has ended"
  elif ! grep -q 'had ended' "$RB_WORK/wait.err"; then
    problem="the wait failed without saying that the program had ended"
  fi
  if [ -n "$problem" ]; then
    echo "case '$name' FAILED: $problem; its stderr:"
    grep -v '^  ' "$RB_WORK/wait.err" | head -n 8
    failures=$((failures + 1))
  else
    echo "case '$name': ok"
  fi
done
[ "$failures" = 0 ] || rb_fail "$failures case(s) failed"
