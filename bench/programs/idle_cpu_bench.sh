#!/usr/bin/env bash
# ringbeat's CPU when there is nothing to draw, against the same program drawing, in one run
# taking turns (one window at a time: freeglut draws nothing for a covered window):
#   listen-sound  `--listen` while another client (pacat) plays a groove into the default sink
#   listen-quiet  `--listen` with only silence on the sink, measured from 5 s on (at rest)
#   file-playing  `ringbeat FILE`, the same groove
#   file-paused   the same, paused through MPRIS (`playerctl pause`) 1 s after the start;
#                 skipped while the program's player controls cannot pause (CanPause false)
# Each case's share of one core over SECONDS (default 20), all threads and the program's own
# (without Mesa's llvmpipe), with the load average beside them.
#
#   scripts/with-test-env.sh bench/programs/idle_cpu_bench.sh build/bin/ringbeat [SECONDS]
set -euo pipefail
bin=${1:?usage: idle_cpu_bench.sh RINGBEAT_BIN [SECONDS]}
seconds=${2:-20}
[ -n "${RINGBEAT_TEST_SINK:-}" ] || { echo "run inside scripts/with-test-env.sh" >&2; exit 2; }
command -v playerctl >/dev/null || { echo "playerctl is missing (scripts/install-deps.sh test)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/dev/shm}/idle-bench.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
rate=$(pactl list short sinks | awk -v n="$RINGBEAT_TEST_SINK" '$2 == n { for (i = 3; i <= NF; i++) if ($i ~ /Hz$/) print $i + 0 }')
# A private bus: the paused case drives the program through it, and no other player is seen.
bus_info=$(dbus-daemon --session --fork --nopidfile --address="unix:path=$work/bus" --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=${bus_info%%$'\n'*}
pids+=("${bus_info##*$'\n'}")

beat='mod(t\,0.5)' offbeat='mod(t+0.25\,0.5)'
music="0.45*sin(2*PI*55*t)*exp(-9*$beat)+0.16*sin(2*PI*110*t)*(0.6+0.4*sin(2*PI*0.25*t))"
music="$music+0.12*(2*random(0)-1)*exp(-35*$offbeat)"
ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=$music|$music:d=$((seconds + 10)):s=$rate" "$work/track.wav"

# cpu_ticks PID: "ALL OWN" clock ticks so far (own: every thread but llvmpipe's).
cpu_ticks() {
  local task all=0 own=0 t
  for task in /proc/"$1"/task/*; do
    t=$(awk '{ print $14 + $15 }' "$task/stat" 2>/dev/null) || continue
    all=$((all + t))
    case $(cat "$task/comm" 2>/dev/null) in llvmpipe*) ;; *) own=$((own + t)) ;; esac
  done
  echo "$all $own"
}

# measure NAME WARMUP_S ARGS...: the program's CPU over $seconds, WARMUP_S after its start.
declare -A all_pct own_pct
measure() {
  local name=$1 warmup=$2 pid player="" a0 o0 a1 o1
  shift 2
  [ "$name" = listen-sound ] && { pacat --device="$RINGBEAT_TEST_SINK" "$work/track.wav" & player=$!; pids+=("$player"); }
  mkdir -p "$work/home-$name"
  env HOME="$work/home-$name" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 "$bin" "$@" \
    </dev/null >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  pids+=("$pid")
  if [ "$name" = file-paused ]; then
    sleep 1
    if ! gdbus call --session --dest org.mpris.MediaPlayer2.ringbeat --object-path /org/mpris/MediaPlayer2 \
        --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player CanPause |
      grep -q true; then
      echo "file-paused: skipped, the program cannot pause (CanPause false)"
      kill "$pid"; wait "$pid" 2>/dev/null || true
      return
    fi
    playerctl -p ringbeat pause
  fi
  sleep "$warmup"
  kill -0 "$pid" 2>/dev/null || { echo "the $name run ended early:" >&2; cat "$work/$name.err" >&2; exit 1; }
  read -r a0 o0 <<<"$(cpu_ticks "$pid")"
  sleep "$seconds"
  read -r a1 o1 <<<"$(cpu_ticks "$pid")"
  kill "$pid" ${player:+"$player"} 2>/dev/null
  wait "$pid" ${player:+"$player"} 2>/dev/null || true
  all_pct[$name]=$(awk -v t=$((a1 - a0)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.2f", t * 100 / hz / s }')
  own_pct[$name]=$(awk -v t=$((o1 - o0)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.2f", t * 100 / hz / s }')
}

load_before=$(cut -d' ' -f1 /proc/loadavg)
measure listen-sound 3 --listen
measure listen-quiet 6 --listen
measure file-playing 3 "$work/track.wav"
measure file-paused 3 "$work/track.wav"
load_after=$(cut -d' ' -f1 /proc/loadavg)

echo "idle_cpu_bench: ${seconds} s each, load average ${load_before} -> ${load_after} on $(nproc) cores"
printf '%-14s %12s %12s\n' case "all % core" "own % core"
for name in listen-sound listen-quiet file-playing file-paused; do
  [ -n "${all_pct[$name]:-}" ] && printf '%-14s %12s %12s\n' "$name" "${all_pct[$name]}" "${own_pct[$name]}"
done
ratio() { [ -n "${all_pct[$1]:-}" ] && [ -n "${all_pct[$2]:-}" ] &&
  awk -v a="${all_pct[$1]}" -v b="${all_pct[$2]}" -v A="$1" -v B="$2" \
    'BEGIN { if (b > 0) printf "%s / %s: %.3f\n", A, B, a / b }'; }
ratio listen-quiet listen-sound || true
ratio file-paused file-playing || true
