#!/usr/bin/env bash
# rb_wait_new_window (tests/lib/e2e.sh) with stand-in programs whose window stays, goes with
# the program soon after it appears, or never comes: the wait gives the window that stays, and
# for the others fails saying that the program had ended, rather than waiting out its time for
# another window and then reporting none.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
command -v xmessage >/dev/null || rb_fail "xmessage is missing (x11-utils)"

lib=$(cd "$(dirname "$0")/../lib" && pwd)/e2e.sh
# A test of its own in the same desktop, around one wait: exit code and output are the wait's.
cat >"$RB_WORK/one_wait.sh" <<WAIT
. "$lib"
rb_require_test_env
rb_root_children >"\$RB_WORK/before"
rb_start bash -c "\$1"
rb_wait_new_window "\$RB_WORK/before" 10
WAIT

# case | the stand-in program (bash) | what the wait gives: the window, or "ended"
cases=(
  "window stays|exec xmessage -geometry +40+40 stays|window"
  "window gone with the program|xmessage -geometry +40+40 goes & until xdotool search --onlyvisible --class Xmessage; do sleep 0.01; done; kill \$!|ended"
  "program ends without a window|sleep 0.3|ended"
)
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name standin want <<<"$entry"
  window=$(bash "$RB_WORK/one_wait.sh" "$standin" 2>"$RB_WORK/wait.err")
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
