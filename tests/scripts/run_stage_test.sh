#!/usr/bin/env bash
# scripts/run-stage.sh on small ctest projects of its own: which failed tests get a second run,
# which are named flaky and which fail the stage. Each case is one test that fails its first
# FAILS runs (printing OUTPUT), next to a desktop test that always passes.
# Usage: run_stage_test.sh   (needs cmake, ctest and what scripts/with-test-env.sh starts)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
run_stage=$here/../../scripts/run-stage.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# case | label of the test | FAILS | OUTPUT | stage exit | runs of the test | flaky line |
#   the stage's label choice (- for all) | runs of the desktop test beside it
cases='
desktop-once    | desktop | 1 | window gone                          | 0 | 2 | yes | -              | 1
desktop-always  | desktop | 9 | window gone                          | 1 | 2 | no  | -              | 1
desktop-asan    | desktop | 1 | SUMMARY: AddressSanitizer: leak      | 1 | 1 | no  | -              | 1
desktop-ubsan   | desktop | 1 | x.cpp:3:5: runtime error: overflow   | 1 | 1 | no  | -              | 1
unit-once       | unit    | 1 | -                                    | 1 | 1 | no  | -              | 1
server-once     | server  | 1 | -                                    | 1 | 1 | no  | -              | 1
bench-once      | bench-smoke | 1 | -                                | 1 | 1 | no  | -              | 1
all-pass        | unit    | 0 | -                                    | 0 | 1 | no  | -              | 1
unlabelled      | -       | 0 | -                                    | 1 | 0 | no  | -              | 0
without-desktop | unit    | 0 | -                                    | 0 | 1 | no  | -LE ^desktop$  | 0
desktop-only    | unit    | 0 | -                                    | 0 | 0 | no  | -L ^desktop$   | 1
unlabelled-aside | -      | 0 | -                                    | 1 | 0 | no  | -L ^desktop$   | 0
'
cat >"$work/fake.sh" <<'FAKE'
# fake.sh COUNTER FAILS OUTPUT: counts its runs in COUNTER, fails the first FAILS of them.
n=$(( $(cat "$1" 2>/dev/null || echo 0) + 1 ))
echo "$n" >"$1"
[ "$n" -gt "$2" ] && exit 0
[ "$3" = - ] || echo "$3"
exit 1
FAKE

failures=0
while IFS='|' read -r name label fails output want_rc want_runs want_flaky choice want_other; do
  name=$(echo $name)
  [ -n "$name" ] || continue
  label=$(echo $label); fails=$(echo $fails); want_rc=$(echo $want_rc)
  want_runs=$(echo $want_runs); want_flaky=$(echo $want_flaky)
  choice=$(echo $choice); want_other=$(echo $want_other)
  choice_args=()
  [ "$choice" = - ] || read -r -a choice_args <<<"$choice"
  output=$(sed 's/^ *//; s/ *$//' <<<"$output")
  project="$work/$name"
  mkdir -p "$project"
  label_line=""
  [ "$label" = - ] || label_line="set_tests_properties(Case PROPERTIES LABELS $label)"
  cat >"$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(stage_case NONE)
enable_testing()
add_test(NAME Case COMMAND bash "$work/fake.sh" "$project/case.count" $fails "$output")
$label_line
add_test(NAME Other COMMAND bash "$work/fake.sh" "$project/other.count" 0 -)
set_tests_properties(Other PROPERTIES LABELS desktop)
CMAKE
  cmake -S "$project" -B "$project/build" >/dev/null || { echo "$name: cmake failed"; exit 1; }
  : >"$work/flaky.log"
  out=$(RINGBEAT_FLAKY_LOG="$work/flaky.log" "$run_stage" st "$project/build" "${choice_args[@]}" 2>&1)
  rc=$?
  runs=$(cat "$project/case.count" 2>/dev/null || echo 0)
  other_runs=$(cat "$project/other.count" 2>/dev/null || echo 0)
  flaky=no
  grep -qx 'flaky: Case (st)' <<<"$out" && grep -qx 'flaky: Case (st)' "$work/flaky.log" && flaky=yes
  problems=()
  [ "$rc" = "$want_rc" ] || problems+=("exit $rc, not $want_rc")
  [ "$runs" = "$want_runs" ] || problems+=("$runs runs of the test, not $want_runs")
  [ "$flaky" = "$want_flaky" ] || problems+=("named flaky: $flaky, not $want_flaky")
  # The test that passed is never run again; with an unlabelled test nothing runs at all.
  [ "$other_runs" = "$want_other" ] || problems+=("the passing test ran $other_runs times")
  if [ ${#problems[@]} -gt 0 ]; then
    echo "FAIL $name: ${problems[*]}"
    echo "$out" | tail -n 20 | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done <<<"$cases"
[ "$failures" = 0 ]
