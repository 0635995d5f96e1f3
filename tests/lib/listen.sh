# Helpers for the tests of `ringbeat --listen` (sourced after e2e.sh): loud bursts played into
# a sink by another client, the moments they reach the sink's monitor (monitor_onsets), and the
# pulse circle's radius on every frame the program shows (the pulse_watch preload), to tell how
# long after a burst's arrival the circle swells.
#
# Needs PULSE_WATCH (tests/render's pulse_watch module) and MONITOR_ONSETS (tests/support's
# monitor_onsets) in the environment.

# A circle this far out is swollen: the bursts give about 206 (150 + 100 x RMS 0.566), the
# silence between them 150, and a frame that sees only the burst's first 10 ms about 186.
LSN_SWOLLEN=170
LSN_BURST_PERIOD_MS=700  # one burst of LSN_BURST_MS every so often, the first at 500 ms
LSN_BURST_MS=150

# lsn_make_bursts FILE SECONDS: raw s16le stereo at $RB_RATE_HZ: in the left channel (the one
# the meter reads) bursts of a 220 Hz tone at 0.8 and silence between; in the right channel
# pink noise and 43 Hz all through, which give the spokes their length (with a silent
# spectrum there is no circle to measure).
lsn_make_bursts() {
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "aevalsrc='if(gte(t,0.5)*lt(mod(t-0.5,$LSN_BURST_PERIOD_MS/1000),$LSN_BURST_MS/1000),0.8,0)*sin(2*PI*220*t)':d=$2:s=$RB_RATE_HZ" \
    -f lavfi -i "anoisesrc=c=pink:a=0.3:d=$2:r=$RB_RATE_HZ" \
    -f lavfi -i "aevalsrc=0.45*sin(2*PI*43*t):d=$2:s=$RB_RATE_HZ" \
    -filter_complex "[1][2]amix=inputs=2:normalize=0[right];[0][right]join=inputs=2:channel_layout=stereo" \
    -f s16le "$1" || rb_fail "could not generate the bursts"
}

# lsn_play FILE SINK: plays the raw file into SINK at a low latency, in the background; sets
# LSN_PLAYER to its pid.
lsn_play() {
  pacat --raw --format=s16le --rate="$RB_RATE_HZ" --channels=2 --latency-msec=20 \
    --device="$2" "$1" >/dev/null 2>&1 &
  LSN_PLAYER=$!
  _rb_pids+=("$LSN_PLAYER")
}

# lsn_onsets_start SOURCE FILE: times the bursts arriving at SOURCE into FILE (one moment a
# line, CLOCK_MONOTONIC us) until the test ends; returns once it records.
lsn_onsets_start() {
  "$MONITOR_ONSETS" "$1" "$RB_RATE_HZ" >"$2" 2>"$2.log" &
  _rb_pids+=($!)
  rb_poll 5 grep -q '^ready' "$2" 2>/dev/null && return 0
  rb_fail "monitor_onsets did not start on $1: $(cat "$2.log")"
}

# lsn_start [VAR=VALUE]... [ARGS...]: starts ringbeat with ARGS and the preload that logs every
# frame's pulse radius into $LSN_LOG; returns once the window is there and frames are drawn.
lsn_start() {
  local assignments=()
  while [[ ${1:-} =~ ^[A-Za-z_][A-Za-z0-9_]*= ]]; do
    assignments+=("$1")
    shift
  done
  LSN_RUNS=$((${LSN_RUNS:-0} + 1))
  LSN_LOG=$RB_WORK/pulse-$LSN_RUNS.log
  rb_root_children >"$RB_WORK/before"
  rb_start "${assignments[@]}" "LD_PRELOAD=$PULSE_WATCH" "RB_PULSE_LOG=$LSN_LOG" \
    "$RINGBEAT_BIN" "$@"
  LSN_WINDOW=$(rb_wait_new_window "$RB_WORK/before" 15)
  rb_poll $((10 * RB_PATIENCE)) _lsn_frames_logged 20 && return 0
  rb_fail "the program drew fewer than 20 frames in $((10 * RB_PATIENCE)) s"
}

# lsn_quit: q in the window; the program must end at once with exit code 0.
lsn_quit() {
  rb_focus "$LSN_WINDOW"
  rb_keys q
  rb_wait_exit 10
  [ "$RB_EXIT_CODE" = 0 ] || rb_fail "exit code $RB_EXIT_CODE after q"
}

# lsn_now_us: CLOCK_MONOTONIC in microseconds, the clock of the logs.
lsn_now_us() {
  "$MONITOR_ONSETS" --now
}

# lsn_frame_period_us LOG: the median time between two frames.
lsn_frame_period_us() {
  awk 'NR > 1 { print $1 - t } { t = $1 }' "$1" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : 0) }'
}

# lsn_lags LOG ONSETS FROM_US TO_US: for each burst that arrived between FROM_US and TO_US,
# "ONSET_US LAG_US FRAMES": how long after it the first swollen frame came (-1: none within
# 1 s), and how many frames were shown from the arrival (5 ms later: the onsets' resolution)
# up to that one, it included.
lsn_lags() {
  awk -v swollen="$LSN_SWOLLEN" -v from="$3" -v to="$4" '
    FNR == NR { t[NR] = $1; r[NR] = $2; n = NR; next }
    /^ready/ { next }
    $1 >= from && $1 <= to {
      lag = -1; frames = 0
      for (i = 1; i <= n; i++) {
        if (t[i] < $1) continue
        if (t[i] >= $1 + 5000) frames++
        if (r[i] >= swollen) { lag = t[i] - $1; break }
      }
      if (lag > 1000000) lag = -1
      print $1, lag, frames
    }' "$1" "$2"
}

# lsn_check_lags LAGS BOUND_FRAMES WHAT: every burst in LAGS (lsn_lags) swelled the circle
# within BOUND_FRAMES frames of its arrival; adds to the test's errors otherwise. Counted in
# frames, as the bound is: a loaded machine that shows fewer frames a second stretches the
# time, not the count. Prints the lags.
lsn_check_lags() {
  local onset lag frames count=0 worst=0
  while read -r onset lag frames; do
    count=$((count + 1))
    [ "$frames" -gt "$worst" ] && worst=$frames
    if [ "$lag" -lt 0 ]; then
      errors+=("$3: the burst that arrived at $onset us never swelled the circle")
    elif [ "$frames" -gt "$2" ]; then
      errors+=("$3: the circle swelled $((lag / 1000)) ms, $frames frames after the burst at $onset us (bound $2 frames)")
    fi
  done <"$1"
  echo "$3: $count bursts, lags in ms (frames): $(awk '{ printf "%.1f (%d) ", $2 / 1000, $3 }' "$1"); worst $worst frames, bound $2"
  [ "$count" -gt 0 ] || errors+=("$3: no burst arrived at the monitor")
}

# lsn_lag_bound_frames LOG SINK: the frame lag (the loudness of one frame is drawn in the next)
# plus 2 frames, and the frames that the sink's reported latency (which the picture waits for
# on purpose) lasts at the program's own frame period; 3 more for a sanitized program.
lsn_lag_bound_frames() {
  local period latency extra=0
  period=$(lsn_frame_period_us "$1")
  latency=$(rb_sink_latency_us "$2")
  [ -n "$(rb_sanitizer "$RINGBEAT_BIN")" ] && extra=3
  echo $((3 + (${latency:-0} + period - 1) / period + extra))
}

# _lsn_frames_logged N: true once $LSN_LOG holds N frames.
_lsn_frames_logged() {
  [ -f "$LSN_LOG" ] && [ "$(wc -l <"$LSN_LOG")" -ge "$1" ]
}

# lsn_cpu_ticks PID: the process's user and system time so far, in clock ticks.
lsn_cpu_ticks() {
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# lsn_recorded_source: the name of the source the started program's record stream takes from
# now, as the server shows it (empty while it records nothing).
lsn_recorded_source() {
  local index
  index=$(pactl list source-outputs | awk -v pid="$RB_PID" '
    $1 == "Source" && $2 == "Output" { source = "" } $1 == "Source:" { source = $2 }
    $0 ~ "application.process.id = \"" pid "\"" { print source; exit }')
  [ -n "$index" ] && pactl list sources short | awk -v i="$index" '$1 == i { print $2 }'
}

# lsn_thread_ticks PID NAME: the user and system time so far of the process's threads named
# NAME (libpulse's main loop is "threaded-ml"), in clock ticks.
lsn_thread_ticks() {
  local task total=0 name ticks
  for task in /proc/"$1"/task/*; do
    name=$(cat "$task/comm" 2>/dev/null) || continue
    [ "$name" = "$2" ] || continue
    ticks=$(awk '{ print $14 + $15 }' "$task/stat" 2>/dev/null) || continue
    total=$((total + ticks))
  done
  echo "$total"
}
