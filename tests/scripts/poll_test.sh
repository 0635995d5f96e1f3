#!/usr/bin/env bash
# rb_poll (tests/lib/poll.sh): when it stops, what it returns, and that the command runs in the
# caller's shell.
set -uo pipefail
. "$(dirname "$0")/../lib/poll.sh"

tries=0
try_ms=0  # how long each try takes
succeed_on() {  # succeed_on N: fails until its N-th call (0: never succeeds)
  tries=$((tries + 1))
  [ "$try_ms" = 0 ] || sleep "0.$(printf '%03d' "$try_ms")"
  [ "$1" != 0 ] && [ "$tries" -ge "$1" ]
}
now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }

# seconds | interval | ms a try takes | succeed on try | exit | tries: least, most |
# ms: least, most
# The upper bounds only catch a wait of the wrong order (a fraction read as whole seconds, no
# pause between tries); a loaded machine tries less often and stays far inside them. A command
# slower than the pause still gets SECONDS / INTERVAL tries.
cases='
2    | 0.05 | 0   | 1 | 0 | 1 1   | 0    1500
2    | 0.01 | 0   | 4 | 0 | 4 4   | 0    1500
0.25 | 0.05 | 0   | 0 | 1 | 5 7   | 250  1500
1    | 0.3  | 0   | 0 | 1 | 3 5   | 1000 3000
0    | 0.05 | 0   | 0 | 1 | 1 1   | 0    1000
0.2  | 0.01 | 100 | 0 | 1 | 20 20 | 2000 6000
'
failures=0
while IFS='|' read -r seconds interval try_ms on want_rc tries_range ms_range; do
  seconds=$(echo $seconds)
  [ -n "$seconds" ] || continue
  interval=$(echo $interval); try_ms=$(echo $try_ms); on=$(echo $on); want_rc=$(echo $want_rc)
  read -r least_tries most_tries <<<"$tries_range"
  read -r least_ms most_ms <<<"$ms_range"
  tries=0
  start=$(now_ms)
  rb_poll -i "$interval" "$seconds" succeed_on "$on"
  rc=$?
  elapsed=$(($(now_ms) - start))
  problems=()
  [ "$rc" = "$want_rc" ] || problems+=("exit $rc, not $want_rc")
  [ "$tries" -ge "$least_tries" ] || problems+=("$tries tries, fewer than $least_tries")
  [ "$tries" -le "$most_tries" ] || problems+=("$tries tries, more than $most_tries")
  [ "$on" = 0 ] || [ "$tries" = "$on" ] || problems+=("$tries tries after success on try $on")
  [ "$elapsed" -ge "$least_ms" ] || problems+=("gave up after $elapsed ms, before $least_ms")
  [ "$elapsed" -lt "$most_ms" ] || problems+=("took $elapsed ms, $most_ms or more")
  case="rb_poll -i $interval $seconds (tries of $try_ms ms, success on try $on)"
  if [ ${#problems[@]} -gt 0 ]; then
    echo "FAIL $case: ${problems[*]}"
    failures=$((failures + 1))
  else
    echo "ok   $case: $tries tries, $elapsed ms"
  fi
done <<<"$cases"

# Without -i, and with the caller's redirections around it.
try_ms=0
out=$(rb_poll 1 echo polled 2>/dev/null)
[ "$out" = polled ] || { echo "FAIL rb_poll 1 echo: printed '$out'"; failures=$((failures + 1)); }
rb_poll 1 2>/dev/null
[ $? = 2 ] || { echo "FAIL rb_poll with no command did not refuse"; failures=$((failures + 1)); }
# The command sees the caller's variables, whatever their names.
caller_vars_seen() { [ "$interval:$seconds:$tries" = mine:mine:mine ]; }
interval=mine seconds=mine tries=mine
rb_poll 0 caller_vars_seen ||
  { echo "FAIL rb_poll hid the caller's variables from the command"; failures=$((failures + 1)); }
[ "$failures" = 0 ]
