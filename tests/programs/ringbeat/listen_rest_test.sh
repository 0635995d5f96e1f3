#!/usr/bin/env bash
# `ringbeat --listen` rests while nothing is heard: with only silence on the default sink, from
# 5 s on it shows a few frames a second (at most 5, at least 1); when bursts come, the first
# swells the circle as fast as at full rate (the frame-counted bound of AppListen at the full
# rate's frame period, plus one pause of the rest's watch), and the frames come at the full
# rate again. The frames are read off the pulse_watch preload's log.
. "$(dirname "$0")/../../lib/e2e.sh"
. "$(dirname "$0")/../../lib/listen.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}" "${PULSE_WATCH:?}" "${MONITOR_ONSETS:?}"
sink=$RINGBEAT_TEST_SINK
errors=()

pacat --raw --latency-msec=20 --device="$sink" /dev/zero >/dev/null 2>&1 &
_rb_pids+=($!)
rb_wait_sink_latency_below_ms "$sink" 50 10 || rb_fail "the latency of $sink stayed high"
lsn_make_bursts "$RB_WORK/bursts.raw" 4
lsn_onsets_start "$sink.monitor" "$RB_WORK/onsets"

lsn_start --listen
full_period_us=$(lsn_frame_period_us "$LSN_LOG")
echo "full rate: a frame every $((full_period_us / 1000)) ms"

# frames_between FROM_US TO_US: how many frames the log shows in that time.
frames_between() { awk -v a="$1" -v b="$2" '$1 >= a && $1 < b { n++ } END { print n + 0 }' "$LSN_LOG"; }

# --- At rest: silence since the start, 5 s and more ago
sleep $((7 * RB_PATIENCE))
to_us=$(lsn_now_us)
from_us=$((to_us - 2000000))
rest_frames=$(frames_between "$from_us" "$to_us")
echo "at rest: $rest_frames frames in 2 s"
[ "$rest_frames" -le 10 ] || errors+=("at rest: $rest_frames frames in 2 s, more than 10")
[ "$rest_frames" -ge 2 ] || errors+=("at rest: $rest_frames frames in 2 s, fewer than 2")

# --- The sound comes back
play_us=$(lsn_now_us)
lsn_play "$RB_WORK/bursts.raw" "$sink"
sleep 3
wait "$LSN_PLAYER" 2>/dev/null
lsn_lags "$LSN_LOG" "$RB_WORK/onsets" "$play_us" "$(lsn_now_us)" >"$RB_WORK/lags"
read -r first_onset first_lag _ <"$RB_WORK/lags" || rb_fail "no burst arrived at the monitor"
bound_frames=$(lsn_lag_bound_frames "$LSN_LOG" "$sink")
bound_us=$((bound_frames * full_period_us + 20000))
echo "the first burst after the rest swelled the circle after $((first_lag / 1000)) ms (bound $((bound_us / 1000)) ms)"
if [ "$first_lag" -lt 0 ] || [ "$first_lag" -gt "$bound_us" ]; then
  errors+=("the first burst after the rest swelled the circle after ${first_lag} us, bound ${bound_us} us")
fi
awake_frames=$(frames_between $((first_onset + 300000)) $((first_onset + 1300000)))
echo "awake again: $awake_frames frames in the second after the first burst"
[ "$awake_frames" -ge $((1000000 / full_period_us / 2)) ] ||
  errors+=("awake again: $awake_frames frames in 1 s, less than half the full rate's $((1000000 / full_period_us))")

lsn_quit
[ ${#errors[@]} -eq 0 ] || rb_fail "$(printf '%s; ' "${errors[@]}")"
echo "ok"
