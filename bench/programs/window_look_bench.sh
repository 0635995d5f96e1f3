#!/usr/bin/env bash
# The live window's frame rate and drawing CPU at 1280 x 720 in each look, side by side in one
# run, taking turns: classic (no settings), bold ([window] line-width=3, antialias=true), and
# bold neon with its glow, the automatic gain and a lyric line every 2 s (word stamps, the next
# line beneath). Each run plays a generated track; the frames shown are counted by the
# preloaded glXSwapBuffers counter of the tests (build/tests/render/libswap_counter.so), and
# each thread's CPU is read from /proc over the same SECONDS. Medians over ROUNDS, ratios to
# classic, and the load average beside them. Under Xvfb the GL is Mesa's llvmpipe.
#
#   scripts/with-test-env.sh bench/programs/window_look_bench.sh build/bin/ringbeat [SECONDS] [ROUNDS]
set -euo pipefail
bin=${1:?usage: window_look_bench.sh RINGBEAT_BIN [SECONDS] [ROUNDS]}
seconds=${2:-10}
rounds=${3:-3}
counter=${SWAP_COUNTER:-$(cd "$(dirname "$bin")/.." && pwd)/tests/render/libswap_counter.so}
[ -n "${RINGBEAT_TEST_SINK:-}" ] || { echo "run inside scripts/with-test-env.sh" >&2; exit 2; }
[ -f "$counter" ] || { echo "no frame counter at $counter (build the tests, or set SWAP_COUNTER)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/dev/shm}/window-look-bench.XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ffmpeg -nostdin -v error -y -f lavfi \
  -i "aevalsrc=0.4*sin(2*PI*55*t)*exp(-9*mod(t\,0.5))+0.15*(2*random(0)-1):d=$((seconds + 6))" \
  -ac 2 "$work/track.wav"
mkdir -p "$work/lyrics"
cp "$work/track.wav" "$work/lyrics/track.wav"
for ((i = 0; i < seconds + 6; i += 2)); do
  printf '[00:%02d.00]<00:%02d.00>Every <00:%02d.50>word <00:%02d.00>lit in turn\n' "$i" "$i" "$i" $((i + 1))
done >"$work/lyrics/track.lrc"
printf '[window]\nline-width=3\nantialias=true\n' >"$work/bold.conf"
printf '[look]\ntheme=neon\ngain=auto\n[window]\nline-width=3\nantialias=true\n' >"$work/neon.conf"
looks=(classic bold neon-glow-lyrics)
args_of() {
  case $1 in
    classic) echo "--no-config $work/track.wav" ;;
    bold) echo "--config $work/bold.conf $work/track.wav" ;;
    neon-glow-lyrics) echo "--config $work/neon.conf $work/lyrics/track.wav" ;;
  esac
}

# Microseconds on CLOCK_MONOTONIC, the counter's clock.
monotonic_us() { python3 -c 'import time; print(int(time.monotonic() * 1e6))'; }
# ticks: "NAME<TAB>TICKS" per thread group of the program (main, llvmpipe, other).
ticks() {
  local task name
  for task in /proc/"$pid"/task/*; do
    if [ "${task##*/}" = "$pid" ]; then name=main; else name=$(cat "$task/comm" 2>/dev/null); fi
    case $name in main) ;; llvmpipe*) name=llvmpipe ;; *) name=other ;; esac
    printf '%s\t%s\n' "$name" "$(awk '{ print $14 + $15 }' "$task/stat" 2>/dev/null)"
  done | awk -F'\t' '$2 != "" { t[$1] += $2 } END { for (n in t) print n "\t" t[n] }'
}
windows() { xwininfo -root -children | { grep -o '^ *0x[0-9a-f]*' || true; } | sort; }

hz=$(getconf CLK_TCK)
# run LOOK ROUND: one run; appends "LOOK fps main_ms llvmpipe_ms all_ms" to results.
run() {
  local look=$1 round=$2 log="$work/swaps.$1.$2"
  windows >"$work/before"
  mkdir -p "$work/home"
  # shellcheck disable=SC2046
  env HOME="$work/home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 LD_PRELOAD="$counter" \
    RB_SWAP_LOG="$log" "$bin" $(args_of "$look") </dev/null >"$work/out" 2>"$work/err" &
  pid=$!
  local window=""
  for _ in $(seq 100); do
    for w in $(windows | comm -13 "$work/before" - | tr -d ' '); do
      xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && window=$w
    done
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "$look: no window" >&2; cat "$work/err" >&2; exit 1; }
  sleep 2  # the window up, the sound flowing
  ticks >"$work/t0"; local from=$(monotonic_us)
  sleep "$seconds"
  ticks >"$work/t1"; local to=$(monotonic_us)
  wait "$pid" || true
  pid=""
  [ -s "$log" ] || { echo "$look: no frame counted" >&2; cat "$work/err" >&2; exit 1; }
  awk -F'\t' -v hz="$hz" -v from="$from" -v to="$to" -v look="$look" '
    FILENAME ~ /t0$/ { a[$1] = $2 } FILENAME ~ /t1$/ { b[$1] = $2 }
    FILENAME ~ /swaps/ { if ($1 >= from && $1 <= to) n++ }
    END {
      s = (to - from) / 1e6
      for (k in b) { ms[k] = (b[k] - a[k]) * 1000 / hz; all += ms[k] }
      printf "%s %.2f %.3f %.3f %.3f\n", look, n / s, ms["main"] / n, ms["llvmpipe"] / n, all / n
    }' "$work/t0" "$work/t1" "$log" >>"$work/results"
}

for ((r = 1; r <= rounds; r++)); do
  for look in "${looks[@]}"; do
    run "$look" "$r"
    echo "round $r $(tail -1 "$work/results") load $(cut -d' ' -f1 /proc/loadavg)" >&2
  done
done

echo "window_look_bench: 1280x720, ${seconds} s a run, ${rounds} rounds taking turns; load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-18s %8s %9s %14s %14s %12s\n' look fps "fps/cl." "main ms/frame" "llvmpipe ms/fr" "all ms/fr"
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
classic_fps=$(awk '$1 == "classic" { print $2 }' "$work/results" | median)
for look in "${looks[@]}"; do
  fps=$(awk -v l="$look" '$1 == l { print $2 }' "$work/results" | median)
  main=$(awk -v l="$look" '$1 == l { print $3 }' "$work/results" | median)
  pipe=$(awk -v l="$look" '$1 == l { print $4 }' "$work/results" | median)
  all=$(awk -v l="$look" '$1 == l { print $5 }' "$work/results" | median)
  printf '%-18s %8.2f %9.3f %14.3f %14.3f %12.3f\n' "$look" "$fps" "$(awk -v a="$fps" -v b="$classic_fps" 'BEGIN { print a / b }')" \
    "$main" "$pipe" "$all"
done
