#!/usr/bin/env bash
# ringbeat's CPU while it listens (--listen) against while it plays a file, in one run: the
# program plays a generated track, then listens while another client (pacat) plays the same
# track into the default sink, each for SECONDS (default 20). Each thread's share of a core is
# read from /proc, grouped by the thread's name, with the two runs' totals (their own threads,
# then with Mesa's software renderer's) and the load average beside them.
#
#   scripts/with-test-env.sh bench/programs/listen_cpu_bench.sh build/bin/ringbeat [SECONDS]
set -euo pipefail
bin=${1:?usage: listen_cpu_bench.sh RINGBEAT_BIN [SECONDS]}
seconds=${2:-20}
[ -n "${RINGBEAT_TEST_SINK:-}" ] || { echo "run inside scripts/with-test-env.sh" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/dev/shm}/listen-bench.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
rate=$(pactl list short sinks | awk -v n="$RINGBEAT_TEST_SINK" '$2 == n { for (i = 3; i <= NF; i++) if ($i ~ /Hz$/) print $i + 0 }')

# A 120 BPM groove (kick, low line, chord, noisy hi-hats), stereo, a little longer than measured.
beat='mod(t\,0.5)' offbeat='mod(t+0.25\,0.5)'
music="0.45*sin(2*PI*55*t)*exp(-9*$beat)+0.16*sin(2*PI*110*t)*(0.6+0.4*sin(2*PI*0.25*t))"
music="$music+0.05*(sin(2*PI*220*t)+sin(2*PI*277.18*t)+sin(2*PI*329.63*t))"
ffmpeg -nostdin -v error -y -f lavfi \
  -i "aevalsrc=$music+0.12*(2*random(0)-1)*exp(-35*$offbeat)|$music+0.18*(2*random(1)-1)*exp(-35*$offbeat):d=$((seconds + 6)):s=$rate" \
  "$work/track.wav"

start() {  # start NAME ARGS...: a program with a fresh home; its pid in $work/NAME.pid
  local name=$1
  shift
  mkdir -p "$work/home-$name"
  env HOME="$work/home-$name" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 "$bin" "$@" \
    </dev/null >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
  echo $! >"$work/$name.pid"
}
# ticks PID: "NAME TICKS" per thread name (user + system clock ticks so far).
ticks() {
  local task name
  for task in /proc/"$1"/task/*; do
    # The main thread draws the frames; the other ringbeat threads analyse (and decode a file).
    if [ "${task##*/}" = "$1" ]; then name="main (frames)"; else name=$(cat "$task/comm" 2>/dev/null); fi
    printf '%s\t%s\n' "$name" \
      "$(awk '{ print $14 + $15 }' "$task/stat" 2>/dev/null)"
  done | awk -F'\t' '$2 != "" { n = $1; sub(/-?[0-9]+$/, "", n); t[n] += $2 } END { for (n in t) print n "\t" t[n] }'
}

# measure NAME ARGS...: the program's thread times over $seconds, 3 s after its start, into
# $work/NAME.0 and NAME.1. Listening, a player plays the track into the sink meanwhile.
measure() {
  local name=$1 pid player=""
  shift
  [ "$name" = listen ] && { pacat --device="$RINGBEAT_TEST_SINK" "$work/track.wav" & player=$!; pids+=("$player"); }
  start "$name" "$@"
  pid=$(cat "$work/$name.pid")
  sleep 3  # the window up, the sound flowing
  kill -0 "$pid" 2>/dev/null ||
    { echo "the $name run ended early:" >&2; cat "$work/$name.out" "$work/$name.err" >&2; exit 1; }
  ticks "$pid" >"$work/$name.0"
  sleep "$seconds"
  ticks "$pid" >"$work/$name.1"
  kill "$pid" ${player:+"$player"} 2>/dev/null
  wait "$pid" ${player:+"$player"} 2>/dev/null || true
}

# Taking turns, one window at a time: a window another covers draws nothing (freeglut skips an
# obscured window's frames), so the two never run at once.
load_before=$(cut -d' ' -f1 /proc/loadavg)
measure file "$work/track.wav"
measure listen --listen
load_after=$(cut -d' ' -f1 /proc/loadavg)

hz=$(getconf CLK_TCK)
echo "listen_cpu_bench: ${seconds} s of a ${rate} Hz track, load average ${load_before} -> ${load_after} on $(nproc) cores"
awk -F'\t' -v hz="$hz" -v s="$seconds" '
  FILENAME ~ /file.0$/ { f0[$1] = $2 } FILENAME ~ /file.1$/ { f1[$1] = $2; names[$1] = 1 }
  FILENAME ~ /listen.0$/ { l0[$1] = $2 } FILENAME ~ /listen.1$/ { l1[$1] = $2; names[$1] = 1 }
  END {
    printf "%-16s %10s %10s %8s\n", "thread", "file %", "listen %", "ratio"
    for (n in names) {
      f = (f1[n] - f0[n]) * 100 / hz / s; l = (l1[n] - l0[n]) * 100 / hz / s
      printf "%-16s %10.1f %10.1f %8s\n", n, f, l, (f > 0 ? sprintf("%.2f", l / f) : "-")
      if (n != "llvmpipe") { fo += f; lo += l }
      ft += f; lt += l
    }
    printf "%-16s %10.1f %10.1f %8.2f\n", "own threads", fo, lo, (fo > 0 ? lo / fo : 0)
    printf "%-16s %10.1f %10.1f %8.2f\n", "all", ft, lt, (ft > 0 ? lt / ft : 0)
  }' "$work/file.0" "$work/file.1" "$work/listen.0" "$work/listen.1"
