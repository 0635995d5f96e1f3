#!/usr/bin/env bash
# Runs the tests of one CI stage once, inside scripts/with-test-env.sh, with ctest's output also
# in BUILD_DIR/STAGE.log. A failed test with the label `desktop` (tests/CMakeLists.txt) gets a
# second run: their timing bounds (a sound heard, a circle swelling, a server back within so
# many ms) were seen broken on a machine loaded three times over. One that passes only then is
# printed as `flaky: NAME (STAGE)` (and appended to the file $RINGBEAT_FLAKY_LOG, if set). Any
# other failed test, a desktop test whose output holds a sanitizer's report, or a desktop test
# that fails twice fails the stage. So does a test with none of the labels unit, server,
# desktop and bench-smoke. Ends with the stage's five longest tests (`STAGE: longest: ...`),
# also written to BUILD_DIR/STAGE.longest, so the budget is watched every run.
# RINGBEAT_STAGE_IDLE=1 runs the tests (not the private desktop's servers) in the idle
# scheduling class, where they only get a CPU that no other process wants.
# Usage: run-stage.sh STAGE BUILD_DIR [CTEST_ARGS...]   exit 0 when the stage passed
set -uo pipefail
stage=${1:?usage: run-stage.sh STAGE BUILD_DIR [CTEST_ARGS...]}
dir=${2:?usage: run-stage.sh STAGE BUILD_DIR [CTEST_ARGS...]}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
failed_list="$dir/Testing/Temporary/LastTestsFailed.log"
labels='^(unit|server|desktop|bench-smoke)$'

# The stage's own label choice (-L, -LE) left out here: ctest keeps only the last -LE.
selection=()
skip=0
for arg in "$@"; do
  if [ "$skip" = 1 ]; then skip=0; continue; fi
  case $arg in
    -L | -LE | --label-regex | --label-exclude) skip=1 ;;
    *) selection+=("$arg") ;;
  esac
done
unlabelled=$(ctest --test-dir "$dir" -N -LE "$labels" "${selection[@]}" | grep -E '^ *Test +#')
if [ -n "$unlabelled" ]; then
  echo "$stage: tests without a label (unit, server, desktop or bench-smoke):" >&2
  echo "$unlabelled" >&2
  exit 1
fi

priority=()
if [ "${RINGBEAT_STAGE_IDLE:-0}" = 1 ]; then
  # Where the idle class is refused, the lowest nice value comes nearest.
  if chrt --idle 0 true 2>/dev/null; then priority=(chrt --idle 0); else priority=(nice -n 19); fi
fi

# run_ctest LOG [CTEST_ARGS...]: ctest once; its list of failed tests is written afresh, as
# ctest leaves an old one in place when nothing fails.
run_ctest() {
  local log=$1
  shift
  rm -f "$failed_list"
  "$here/with-test-env.sh" "${priority[@]}" ctest --test-dir "$dir" --output-on-failure \
    --resource-spec-file "$here/../tests/desktops.json" "$@" 2>&1 | tee "$log"
}

# sanitizer_report LOG NAME: whether the output of test NAME in LOG (ctest's, with
# --output-on-failure, which prints it after the test's result line) holds a sanitizer's report.
sanitizer_report() {
  awk -v name="$2" '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      line = $0; sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", line)
      mine = (index(line, name " ") == 1); next
    }
    /^ *Start +[0-9]+: / { mine = 0; next }
    mine && /SUMMARY: (Address|Leak|Thread|UndefinedBehavior)Sanitizer|: runtime error: / { found = 1 }
    END { exit !found }' "$1"
}

# longest LOG: the five longest tests of ctest's output LOG, "NAME SECONDS s" one a line.
longest() {
  awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .* sec$/ {
      line = $0; sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", line); sub(/ \.+[ *].*$/, "", line)
      sub(/  # GetParam\(\) = .*$/, "", line)
      printf "%s\t%s\n", $(NF - 1), line }' "$1" | sort -t$'\t' -k1,1 -rn | head -5 |
    awk -F'\t' '{ printf "%s %.0f s\n", $2, $1 }'
}
run_ctest "$dir/$stage.log" "$@"
rc=$?
longest "$dir/$stage.log" >"$dir/$stage.longest"
echo "$stage: longest: $(paste -sd, "$dir/$stage.longest" | sed 's/,/, /g')"
[ "$rc" = 0 ] && exit 0
if [ ! -s "$failed_list" ]; then
  echo "$stage: ctest failed (exit $rc) with no failed test named" >&2
  exit 1
fi
desktop=$(ctest --test-dir "$dir" -N -L '^desktop$' | sed -nE 's/^ *Test +#[0-9]+: //p')
again=()
failed=()
while IFS=: read -r _ name; do
  if ! grep -qxF -- "$name" <<<"$desktop"; then
    failed+=("$name")
  elif sanitizer_report "$dir/$stage.log" "$name"; then
    echo "$stage: $name has a sanitizer's report: no second run" >&2
    failed+=("$name")
  else
    again+=("$name")
  fi
done <"$failed_list"

if [ ${#again[@]} -gt 0 ]; then
  echo "$stage: a second run for ${again[*]}"
  # Exact names: a test name is taken as a regular expression by -R.
  pattern="^($(printf '%s\n' "${again[@]}" | sed 's/[][\.*^$+?(){}|/]/\\&/g' | paste -sd '|'))\$"
  run_ctest "$dir/$stage.again.log" "$@" -R "$pattern"
  still=""
  [ -s "$failed_list" ] && still=$(cut -d: -f2- "$failed_list")
  for name in "${again[@]}"; do
    if grep -qxF -- "$name" <<<"$still"; then
      failed+=("$name")
    else
      echo "flaky: $name ($stage)"
      [ -n "${RINGBEAT_FLAKY_LOG:-}" ] && echo "flaky: $name ($stage)" >>"$RINGBEAT_FLAKY_LOG"
    fi
  done
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "$stage: failed: ${failed[*]}" >&2
  exit 1
fi
