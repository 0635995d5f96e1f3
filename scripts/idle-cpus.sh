#!/usr/bin/env bash
# Prints how many of the CPUs this process may run on sat idle, on average, over the next
# second (idle and I/O-wait time in /proc/stat, rounded down): 0 when something else (another
# build, stress-ng) keeps them busy. Usage: idle-cpus.sh
set -euo pipefail
allowed=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
# sample: "IDLE TOTAL" jiffies summed over the allowed CPUs.
sample() {
  awk -v allowed="$allowed" '
    BEGIN {
      n = split(allowed, parts, ",")
      for (i = 1; i <= n; i++) {
        if (split(parts[i], r, "-") == 2) { for (c = r[1]; c <= r[2]; c++) mine[c] = 1 }
        else mine[parts[i]] = 1
      }
    }
    /^cpu[0-9]+ / {
      cpu = substr($1, 4)
      if (!(cpu in mine)) next
      for (f = 2; f <= NF; f++) total += $f
      idle += $5 + $6
    }
    END { print idle, total }' /proc/stat
}
read -r idle0 total0 < <(sample)
cpus=$(awk -v allowed="$allowed" 'BEGIN {
  n = split(allowed, parts, ","); c = 0
  for (i = 1; i <= n; i++) c += split(parts[i], r, "-") == 2 ? r[2] - r[1] + 1 : 1
  print c }')
sleep 1
read -r idle1 total1 < <(sample)
awk -v i=$((idle1 - idle0)) -v t=$((total1 - total0)) -v n="$cpus" \
  'BEGIN { print (t > 0 ? int(n * i / t) : 0) }'
