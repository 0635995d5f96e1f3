#!/usr/bin/env bash
# ringbeat's CPU while a track is paused (Space) against while it plays, in one run of one
# program: SECONDS (default 20) playing, the pause key, 2 s to settle, SECONDS paused. Each
# thread's share of a core from /proc, grouped by the thread's name, the two phases side by
# side (own threads, then with Mesa's software renderer's), with the load average.
#
#   scripts/with-test-env.sh bench/programs/pause_cpu_bench.sh build/bin/ringbeat [SECONDS]
set -euo pipefail
bin=${1:?usage: pause_cpu_bench.sh RINGBEAT_BIN [SECONDS]}
seconds=${2:-20}
[ -n "${RINGBEAT_TEST_SINK:-}" ] || { echo "run inside scripts/with-test-env.sh" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/dev/shm}/pause-bench.XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ffmpeg -nostdin -v error -y -f lavfi \
  -i "aevalsrc=0.4*sin(2*PI*55*t)*exp(-9*mod(t\,0.5))+0.1*(2*random(0)-1):d=$((2 * seconds + 10))" \
  "$work/track.wav"

# ticks: "NAME TICKS" per thread name of the program (user + system clock ticks so far).
ticks() {
  local task name
  for task in /proc/"$pid"/task/*; do
    if [ "${task##*/}" = "$pid" ]; then name="main (frames)"; else name=$(cat "$task/comm" 2>/dev/null); fi
    printf '%s\t%s\n' "$name" "$(awk '{ print $14 + $15 }' "$task/stat" 2>/dev/null)"
  done | awk -F'\t' '$2 != "" { n = $1; sub(/-?[0-9]+$/, "", n); t[n] += $2 } END { for (n in t) print n "\t" t[n] }'
}

windows() { xwininfo -root -children | { grep -o '^ *0x[0-9a-f]*' || true; } | sort; }
windows >"$work/before"
mkdir -p "$work/home"
env HOME="$work/home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 "$bin" "$work/track.wav" \
  </dev/null >"$work/out" 2>"$work/err" &
pid=$!
window=""
for _ in $(seq 100); do
  for w in $(windows | comm -13 "$work/before" - | tr -d ' '); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && window=$w
  done
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window" >&2; cat "$work/err" >&2; exit 1; }
sleep 3  # the window up, the sound flowing
ticks >"$work/play.0"
sleep "$seconds"
ticks >"$work/play.1"
xdotool windowfocus --sync "$window" key space
sleep 2
ticks >"$work/pause.0"
sleep "$seconds"
ticks >"$work/pause.1"
kill -0 "$pid" 2>/dev/null || { echo "the program ended early" >&2; cat "$work/err" >&2; exit 1; }

hz=$(getconf CLK_TCK)
echo "pause_cpu_bench: ${seconds} s playing, then ${seconds} s paused; load average $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores"
awk -F'\t' -v hz="$hz" -v s="$seconds" '
  FILENAME ~ /play.0$/ { a0[$1] = $2 } FILENAME ~ /play.1$/ { a1[$1] = $2; names[$1] = 1 }
  FILENAME ~ /pause.0$/ { b0[$1] = $2 } FILENAME ~ /pause.1$/ { b1[$1] = $2; names[$1] = 1 }
  END {
    printf "%-16s %10s %10s %8s\n", "thread", "playing %", "paused %", "ratio"
    for (n in names) {
      a = (a1[n] - a0[n]) * 100 / hz / s; b = (b1[n] - b0[n]) * 100 / hz / s
      printf "%-16s %10.2f %10.2f %8s\n", n, a, b, (a > 0 ? sprintf("%.3f", b / a) : "-")
      if (n != "llvmpipe") { ao += a; bo += b }
      at += a; bt += b
    }
    printf "%-16s %10.2f %10.2f %8.3f\n", "own threads", ao, bo, (ao > 0 ? bo / ao : 0)
    printf "%-16s %10.2f %10.2f %8.3f\n", "all", at, bt, (at > 0 ? bt / at : 0)
  }' "$work/play.0" "$work/play.1" "$work/pause.0" "$work/pause.1"
