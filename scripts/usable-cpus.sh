#!/usr/bin/env bash
# Prints how many CPUs this machine really runs at once, which can be far fewer than nproc says:
# a CPU quota or a crowded host gives every process a slice of what nproc counts. Measured: a
# fixed amount of work, once alone and then in nproc processes side by side; the number is
# nproc times the first time over the second, between 1 and nproc. Takes about a second.
# Usage: usable-cpus.sh
set -euo pipefail
count=$(nproc)
work() { awk 'BEGIN { for (i = 0; i < 2000000; i++) s += i; exit s < 0 }'; }
now_ns() { date +%s%N; }

start=$(now_ns)
work
alone_ns=$(($(now_ns) - start))
start=$(now_ns)
pids=()
for _ in $(seq "$count"); do work & pids+=($!); done
wait "${pids[@]}"
together_ns=$(($(now_ns) - start))

awk -v n="$count" -v a="$alone_ns" -v t="$together_ns" 'BEGIN {
  u = int(n * a / t + 0.5); if (u < 1) u = 1; if (u > n) u = n; print u }'
