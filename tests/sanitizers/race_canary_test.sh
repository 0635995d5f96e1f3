#!/usr/bin/env bash
# Runs the planted race (race_canary.cpp) with the race suppressions of the suite in force (the
# built-in ones and tests/lib/tsan.supp, which the e2e helpers give the program) and fails unless
# the race detector reports that race, in our own function.
# Usage: race_canary_test.sh CANARY_PROGRAM
set -uo pipefail
canary=${1:?usage: race_canary_test.sh CANARY_PROGRAM}
here=$(cd "$(dirname "$0")" && pwd)
output=$(TSAN_OPTIONS="suppressions=$here/../lib/tsan.supp:halt_on_error=0:exitcode=66" \
  "$canary" 2>&1)
rc=$?
echo "$output" | grep -E 'WARNING: ThreadSanitizer|addToPlantedCounter|SUMMARY' | head -8
if ! grep -q 'WARNING: ThreadSanitizer: data race' <<<"$output"; then
  echo "FAIL: no race reported for the planted race (exit $rc): the suppressions hide it" >&2
  echo "$output" | tail -n 20 >&2
  exit 1
fi
grep -q 'addToPlantedCounter' <<<"$output" ||
  { echo "FAIL: the report does not name the racing function" >&2; exit 1; }
[ "$rc" = 66 ] || { echo "FAIL: exit $rc, not the race detector's 66" >&2; exit 1; }
echo "ok: the planted race is reported"
