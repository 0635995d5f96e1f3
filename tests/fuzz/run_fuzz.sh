#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan in build-fuzz and runs each for
# SECONDS (default 60) from the generated seed corpus; the corpus each run grows is kept in
# build-fuzz/fuzz-corpus/TARGET for the next run, crashes go to build-fuzz/fuzz-artifacts.
# --jobs N runs N targets side by side (default 1; each fuzzer uses one CPU). --within TOTAL
# gives the whole run TOTAL seconds instead: the targets run in rounds of N, and each gets
# TOTAL over the number of rounds, SECONDS at most, so a small machine fuzzes each target for
# less rather than the run for longer. Prints each run's last status line. Exits non-zero if a
# target found a crash.
# Usage: tests/fuzz/run_fuzz.sh [--jobs N] [--within TOTAL] [SECONDS] [TARGET...]
#        (targets: stream_fuzz detector_fuzz settings_fuzz timed_text_fuzz)
#        tests/fuzz/run_fuzz.sh --build-only             (builds, writes the seeds, runs nothing)
set -euo pipefail
cd "$(dirname "$0")/../.."
build_only="" jobs=1 within=""
while [ $# -gt 0 ]; do
  case $1 in
    --build-only) build_only=1 ;;
    --jobs) jobs=${2:?--jobs N}; shift ;;
    --within) within=${2:?--within TOTAL}; shift ;;
    *) break ;;
  esac
  shift
done
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(stream_fuzz detector_fuzz settings_fuzz timed_text_fuzz)
[ "$jobs" -ge 1 ] || jobs=1
for target in "${targets[@]}"; do
  case $target in
    stream_fuzz | detector_fuzz | settings_fuzz | timed_text_fuzz) ;;
    *) echo "unknown target $target" >&2; exit 2 ;;
  esac
done
if [ -n "$within" ]; then
  rounds=$(((${#targets[@]} + jobs - 1) / jobs))
  [ $((within / rounds)) -ge "$seconds" ] || seconds=$((within / rounds))
  [ "$seconds" -ge 1 ] || seconds=1
fi
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DRINGBEAT_FUZZ=ON -DRINGBEAT_BUILD_TESTS=ON \
  -DRINGBEAT_BUILD_BENCHMARKS=OFF -DRINGBEAT_SANITIZE=address,undefined \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# Seeds are written beside and moved in whole, so a generation cut short is never taken for one.
seeds=$build/fuzz-seeds
if [ ! -e "$seeds/complete" ] || [ ! -d "$seeds/settings" ] || [ ! -d "$seeds/timed_text" ]; then
  rm -rf "$seeds" "$seeds.partial"
  tests/fuzz/make_seed_corpus.sh "$seeds.partial"
  : >"$seeds.partial/complete"
  mv "$seeds.partial" "$seeds"
fi
mkdir -p "$build/fuzz-artifacts"
[ -z "$build_only" ] || exit 0

# fuzz_one TARGET: runs one target for $seconds; its summary goes to its .summary file.
fuzz_one() {
  local target=$1 seed max_len corpus log start rc
  case $target in
    stream_fuzz) seed=$seeds/stream max_len=65536 ;;
    detector_fuzz) seed=$seeds/detector max_len=8192 ;;
    settings_fuzz) seed=$seeds/settings max_len=4096 ;;
    timed_text_fuzz) seed=$seeds/timed_text max_len=4096 ;;
    *) echo "unknown target $target" >&2; return 2 ;;
  esac
  corpus=$build/fuzz-corpus/$target
  mkdir -p "$corpus"
  log=$build/fuzz-artifacts/$target.log
  start=$(date +%s)
  set +e
  # detect_leaks=0: streams and engine state are allocated once and never freed, by design.
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/tests/fuzz/$target" "$corpus" "$seed" -max_total_time="$seconds" -timeout=30 \
    -rss_limit_mb=4096 -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-artifacts/$target-" >"$log" 2>&1
  rc=$?
  set -e
  # A fuzzer that died (killed, out of memory) may have printed neither status nor stats: say
  # so and go on to the summary and the next target.
  {
    echo "$target: exit $rc after $(($(date +%s) - start)) s; $(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$log" | tail -1 || true)"
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$log" | tr '\n' ' ' || echo -n "no final stats"
    echo
    if [ "$rc" -ne 0 ]; then
      grep -E 'ERROR|FUZZ_CHECK|SUMMARY|Test unit written' "$log" | head -20 || true
      [ "$rc" -gt 128 ] && echo "$target: killed by signal $((rc - 128))"
      echo "--- last lines of $log:"
      tail -n 5 "$log"
    fi
  } >"$build/fuzz-artifacts/$target.summary"
  return "$rc"
}

echo "fuzzing ${#targets[@]} targets for $seconds s each, $jobs at a time"
failed=0
pids=()
for target in "${targets[@]}"; do
  # A free slot first: the oldest run of the round is waited for.
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
  fuzz_one "$target" & pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
# The summaries in the targets' order, whichever ended first.
for target in "${targets[@]}"; do cat "$build/fuzz-artifacts/$target.summary"; done
exit "$failed"
