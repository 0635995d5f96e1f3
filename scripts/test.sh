#!/usr/bin/env bash
# Installs what building and testing need, builds, and runs every test inside a private
# display and sound server. Prints how long each stage takes and its five longest tests, and
# all of them again at the end. Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test

jobs=$(nproc)
failed=()
times=()
# stage NAME COMMAND...: runs a stage, prints its time, and notes a failure without stopping.
stage() {
  local start=$SECONDS rc=0
  "${@:2}" || rc=$?
  echo "stage $1: $((SECONDS - start)) s$([ "$rc" = 0 ] || echo ", FAILED (exit $rc)")"
  times+=("$1 $((SECONDS - start))")
  [ "$rc" = 0 ] || failed+=("$1")
  stop_leftovers "$1"
}
# Every process this run starts carries this mark in its environment, so that one a stage
# left behind (a server or a program its test did not stop) is found even once its parent has
# gone; named and stopped before the next stage, whose timing it would otherwise disturb.
export RINGBEAT_CI_RUN="$$-$RANDOM"
stop_leftovers() {  # stop_leftovers STAGE [MARK]
  local dir pid left=() mark=${2:-$RINGBEAT_CI_RUN}
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ] && continue
    tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -qxF "RINGBEAT_CI_RUN=$mark" || continue
    left+=("$pid $(tr '\0' ' ' 2>/dev/null <"$dir/cmdline" | cut -c1-120)")
    kill -KILL "$pid" 2>/dev/null
  done
  [ ${#left[@]} -eq 0 ] && return
  echo "stage $1 left ${#left[@]} process(es) running, now stopped:"
  printf '  %s\n' "${left[@]}"
}

# All trees are built first, side by side (their link steps and slow units overlap), so that
# no build runs beside the timed tests: the normal tree with warnings as errors, the suite
# under ASan+UBSan and under TSan, and the libFuzzer targets (tests/fuzz/run_fuzz.sh).
# Tests and benchmarks on explicitly: scripts/run.sh turns them off in the same build folder.
configure_and_build() {  # configure_and_build DIR CMAKE_ARGS...
  mkdir -p "$1"
  cmake -S . -B "$1" -DRINGBEAT_WERROR=ON -DRINGBEAT_BUILD_TESTS=ON "${@:2}" >"$1/build.log" 2>&1 &&
    cmake --build "$1" -j "$jobs" >>"$1/build.log" 2>&1 ||
    { echo "build of $1 failed:" >&2; tail -n 40 "$1/build.log" >&2; return 1; }
}
# The sanitizer trees are CI's alone: their debug information is line tables only (-g1), all a
# sanitizer's report and gdb's stacks read; it compiled the ASan tree in 19% fewer CPU seconds.
# Their test code (not the product's) is compiled at -O1: the instrumented gtest files are most
# of those trees' compiling, and one took 8 CPU seconds at -O2, 5 at -O1.
sanitizer_flags=(-DRINGBEAT_BUILD_BENCHMARKS=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DRINGBEAT_TEST_CODE_FLAGS=-O1)
build_all() {
  local pids=() pid rc=0
  configure_and_build build -DRINGBEAT_BUILD_BENCHMARKS=ON & pids+=($!)
  configure_and_build build-asan "${sanitizer_flags[@]}" -DRINGBEAT_SANITIZE=address,undefined &
  pids+=($!)
  configure_and_build build-tsan "${sanitizer_flags[@]}" -DRINGBEAT_SANITIZE=thread &
  pids+=($!)
  mkdir -p build-fuzz
  { tests/fuzz/run_fuzz.sh --build-only >build-fuzz/build.log 2>&1 ||
    { echo "build of build-fuzz failed:" >&2; tail -n 40 build-fuzz/build.log >&2; false; }; } &
  pids+=($!)
  for pid in "${pids[@]}"; do wait "$pid" || rc=1; done
  return "$rc"
}
stage build build_all
[ ${#failed[@]} -eq 0 ] || exit 1
# Every file includes only headers of the libraries its target links, so the rooms' direction
# (tests/, programs/ down to audio/) holds: the include graph against CMake's link graph.
stage layers scripts/check-layers.py

# Every test runs once (scripts/run-stage.sh): only a failed `desktop` test gets a second run,
# and one that passes only then is named `flaky: NAME (stage)` there and listed again at the end.
flaky_log=$(mktemp)
lanes=$(mktemp -d)  # the idle lane's output, below
trap 'rm -f "$flaky_log"; rm -rf "$lanes"' EXIT
export RINGBEAT_FLAKY_LOG=$flaky_log
# The desktop tests run after the others, not beside them (but for the idle lane below): each
# plays, draws and records on the wall clock against bounds of tens of milliseconds, and where
# nproc counts more CPUs than a quota or a crowded host gives, the unit tests beside them took
# their time slices (exits 1.3 s after the track's end, recordings with gaps). scripts/usable-cpus.sh measures what the machine
# really runs. A desktop test mostly waits on the wall clock (its track plays in real time):
# the CPU seconds of all of a test's processes over its wall time came, over all 48, to 0.19
# CPUs on average unsanitized (at most 0.25), 0.16 with ASan (at most 0.34) and 0.39 with TSan
# (at most 0.71). So a stage runs TENTHS/10 of them at once per usable CPU (at least 1, at most
# the 6 slots of tests/desktops.json), and most of each CPU stays free for the bursts: a
# sanitized program's start-up or its first frame's shaders hold a CPU for seconds. On two CPUs
# of their own beside a machine loaded 40 to 100, 3 normal, 2 ASan and 2 TSan tests at once all
# passed; 4 normal and 3 TSan each had one test too slow to start.
usable=$(scripts/usable-cpus.sh)
desktop_jobs() {  # desktop_jobs TENTHS: how many at once, TENTHS/10 a usable CPU
  local n=$((usable * $1 / 10))
  [ "$n" -ge 1 ] || n=1
  [ "$n" -le 6 ] || n=6
  echo "$n"
}
echo "CPUs: $jobs counted, $usable usable; desktop tests $(desktop_jobs 15) at a time," \
  "$(desktop_jobs 10) with a sanitizer"
# Beside a desktop stage most of every CPU is idle, so the long tests that run offline (renders
# to files, the tempo tool over a library, the estimator over generated tracks: CPU-bound, with
# no bound on the wall clock) run there, in a lane of their own, in the idle scheduling class:
# it only gets a CPU that no other process wants, so a desktop test's burst has its CPU at once.
# The lane's tree is never the desktop stage's (ctest keeps one list of failed tests a tree).
# A new test runs in its tree's ordinary stage until it is named here.
offline='^(Render(Settings|Lyrics|Look|Files|Song|Sync|Transparency|Overlay|Damaged)|AppTempoLibrary|TempoTool\.|TempoEstimator\.|Tempi/ClickTrack\.)'
declare -A lane_pid
# Where the idle class is refused, the lowest nice value comes nearest (as in run-stage.sh,
# which puts only the tests there, not the private desktop's servers).
if chrt --idle 0 true 2>/dev/null; then idle=(chrt --idle 0); else idle=(nice -n 19); fi
# beside NAME COMMAND...: starts stage NAME in the lane; its output is held until `collect`.
# Its processes carry a mark of their own, so the stages beside it do not stop them. Only where
# at least one of this run's CPUs sat idle over a second (scripts/idle-cpus.sh): beside
# stress-ng or another build the idle class gets no CPU at all, so there the stage runs at
# once, as any other, before the stage it would have run beside.
beside() {
  local command=("${@:2}")
  if [ "$(scripts/idle-cpus.sh)" -lt 1 ]; then
    echo "no CPU idle: stage $1 runs now, not beside the next"
    lane_pid[$1]=""
    stage "$@"
    return
  fi
  # run-stage.sh puts only the tests in the idle class; anything else goes there whole.
  [ "${command[0]}" = scripts/run-stage.sh ] || command=("${idle[@]}" "${command[@]}")
  (
    export RINGBEAT_CI_RUN=$RINGBEAT_CI_RUN-$1 RINGBEAT_STAGE_IDLE=1
    start=$SECONDS rc=0
    "${command[@]}" >"$lanes/$1.out" 2>&1 || rc=$?
    echo "$((SECONDS - start)) $rc" >"$lanes/$1.result"
  ) &
  lane_pid[$1]=$!
}
# collect NAME: waits for stage NAME of the lane, prints its output and time, notes a failure.
# What is left of it runs in the normal class from here (where this run may raise priorities:
# as root), as nothing else is left for it to yield to, should the machine have got busy.
collect() {
  local secs rc dir
  [ -n "${lane_pid[$1]}" ] || return 0
  for dir in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -qxF "RINGBEAT_CI_RUN=$RINGBEAT_CI_RUN-$1" || continue
    chrt -a -o -p 0 "${dir#/proc/}" >/dev/null 2>&1 || true
    renice 0 -p "${dir#/proc/}" >/dev/null 2>&1 || true
  done
  # The lane writes its time and status last; bash forgets a background child's status once
  # a later child of this shell is given the same pid (pids wrap at 32768 in a long run), and
  # `wait` then fails with "not a child", so it is only a way to sleep until that file is there.
  while [ ! -s "$lanes/$1.result" ]; do
    wait "${lane_pid[$1]}" 2>/dev/null || kill -0 "${lane_pid[$1]}" 2>/dev/null || break
    sleep 1
  done
  cat "$lanes/$1.out"
  secs=0 rc="no status"
  [ ! -s "$lanes/$1.result" ] || read -r secs rc <"$lanes/$1.result"
  echo "stage $1: $secs s, in the idle lane beside the stages above$([ "$rc" = 0 ] ||
    echo ", FAILED (exit $rc)")"
  times+=("$1 $secs")
  [ "$rc" = 0 ] || failed+=("$1")
  stop_leftovers "$1" "$RINGBEAT_CI_RUN-$1"
}
# Packaging and resident-memory tests are left out under the sanitizers: a sanitizer adds
# nothing to them, and its shadow memory breaks their bounds.
not_sanitized='InstallPackage|ClaimedSizeTest'
stage suite scripts/run-stage.sh suite build -j "$jobs" -LE '^desktop$' -E "$offline"
beside asan-ubsan-offline scripts/run-stage.sh asan-ubsan-offline build-asan -j "$jobs" \
  -LE '^desktop$' -R "$offline" -E "$not_sanitized"
stage suite-desktop scripts/run-stage.sh suite-desktop build -j "$(desktop_jobs 15)" -L '^desktop$'
collect asan-ubsan-offline
stage asan-ubsan scripts/run-stage.sh asan-ubsan build-asan -j "$jobs" -LE '^desktop$' \
  -E "$not_sanitized|$offline"
beside tsan-offline scripts/run-stage.sh tsan-offline build-tsan -j "$jobs" -LE '^desktop$' \
  -R "$offline" -E "$not_sanitized"
stage asan-ubsan-desktop scripts/run-stage.sh asan-ubsan-desktop build-asan \
  -j "$(desktop_jobs 10)" -L '^desktop$' -E "$not_sanitized"
collect tsan-offline
stage tsan scripts/run-stage.sh tsan build-tsan -j "$jobs" -LE '^desktop$' \
  -E "$not_sanitized|$offline"
beside suite-offline scripts/run-stage.sh suite-offline build -j "$jobs" -LE '^desktop$' \
  -R "$offline"
stage tsan-desktop scripts/run-stage.sh tsan-desktop build-tsan -j "$(desktop_jobs 10)" \
  -L '^desktop$' -E "$not_sanitized"
collect suite-offline
# The program's end-to-end tests again with PipeWire and its PulseAudio service as the sound
# server, as Debian's desktops run it (the normal build's programs; every test starts its own).
# As many at once as the sanitized desktop stages, at most four: PipeWire's null sinks, a dozen
# side by side with no real-time scheduling here, skipped periods under load, and the
# recordings then had gaps.
# Left out: the unit tests (no sound server at all: the tempo tool's, the signal matcher's);
# the server tests and the --listen restarts, which start servers of their own, of each kind,
# before the program starts, so they ran above already; AppMpris, which runs no program and
# plays nothing (a stand-in player on a bus).
pipewire_jobs=$(desktop_jobs 10)
[ "$pipewire_jobs" -le 4 ] || pipewire_jobs=4
# Each fuzz target a minute, side by side on the CPUs there are, in the lane beside PipeWire's
# tests; on a small machine the stage keeps to two minutes and each target gets less.
beside fuzz tests/fuzz/run_fuzz.sh --jobs "$usable" --within 120 60
stage pipewire env RINGBEAT_TEST_SOUND_SERVER=pipewire \
  scripts/run-stage.sh pipewire build -j "$pipewire_jobs" -LE '^unit$' -R '^(App|Hardening)' \
  -E '^(Hardening(Corpus|Server|ListenRestart)|AppMpris$)'
collect fuzz

# The budget at a glance: each stage's time and its five longest tests (scripts/run-stage.sh
# writes them beside the stage's log).
echo "stage times ($jobs CPUs counted, $usable usable; load $(cut -d' ' -f1-3 /proc/loadavg)):"
for entry in "${times[@]}"; do
  name=${entry% *}
  longest=$(cat build*/"$name.longest" 2>/dev/null | paste -sd, | sed 's/,/, /g' || true)
  printf '  %-20s %5s s%s\n' "$name" "${entry##* }" "${longest:+   $longest}"
done
echo "  whole run            $SECONDS s"
if [ -s "$flaky_log" ]; then
  echo "tests that passed only on their second run:"
  cat "$flaky_log"
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed stages: ${failed[*]}" >&2
  exit 1
fi
echo "all stages passed"
