#!/usr/bin/env bash
# `ringbeat --listen` follows the output and rests when nothing comes: the player plays bursts
# into the default sink; midway the default sink becomes a second one and the player is moved
# there, and from 1 s after the switch on every burst on the second sink swells the circle in
# time. Then the player stops and the sink is suspended, so its monitor delivers nothing at all:
# within 1 s the picture is that of silence, and in the 10 s after it the program uses no more
# CPU than while it listened to plain silence at the start, its sound-server thread almost none.
. "$(dirname "$0")/../../lib/e2e.sh"
. "$(dirname "$0")/../../lib/listen.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}" "${PULSE_WATCH:?}" "${MONITOR_ONSETS:?}"
command -v ffmpeg >/dev/null || rb_fail "ffmpeg is missing (scripts/install-deps.sh test)"
first=$RINGBEAT_TEST_SINK
errors=()

rb_add_null_sink 2
second=$RB_SINK
for sink in "$first" "$second"; do
  pacat --raw --latency-msec=20 --device="$sink" /dev/zero >/dev/null 2>&1 &
  _rb_pids+=($!)
done
second_silence=$!
rb_wait_sink_latency_below_ms "$first" 50 10 || rb_fail "the latency of $first stayed high"
rb_wait_sink_latency_below_ms "$second" 50 10 || rb_fail "the latency of $second stayed high"
lsn_make_bursts "$RB_WORK/bursts.raw" 9
lsn_onsets_start "$first.monitor" "$RB_WORK/onsets-first"
lsn_onsets_start "$second.monitor" "$RB_WORK/onsets-second"

lsn_start --listen
[ "$(lsn_recorded_source)" = "$first.monitor" ] || errors+=("records '$(lsn_recorded_source)' at the start")

# The idle figure: the program listening to silence.
idle_s=4
ticks=$(lsn_cpu_ticks "$RB_PID")
sleep "$idle_s"
idle_ticks=$(($(lsn_cpu_ticks "$RB_PID") - ticks))

# --- The default sink switched under the player ------------------------------------------------
from_us=$(lsn_now_us)
lsn_play "$RB_WORK/bursts.raw" "$first"
sleep 3.2
player_input=$(pactl list sink-inputs | awk -v pid="$LSN_PLAYER" '
  $1 == "Sink" && $2 == "Input" { input = substr($3, 2) }
  $0 ~ "application.process.id = \"" pid "\"" { print input; exit }')
[ -n "$player_input" ] || rb_fail "the player's stream is not on the server"
switch_us=$(lsn_now_us)
pactl set-default-sink "$second" || rb_fail "cannot make $second the default sink"
pactl move-sink-input "$player_input" "$second" || rb_fail "cannot move the player to $second"
sleep 1.5
[ "$(lsn_recorded_source)" = "$second.monitor" ] ||
  errors+=("1.5 s after the switch it records '$(lsn_recorded_source)', want $second.monitor")
sleep 3

# --- The player stops and the sink delivers nothing --------------------------------------------
kill "$LSN_PLAYER" "$second_silence" 2>/dev/null
pactl suspend-sink "$second" 1 || rb_fail "cannot suspend $second"
stop_us=$(lsn_now_us)
sleep 1.5
ticks=$(lsn_cpu_ticks "$RB_PID")
server_ticks=$(lsn_thread_ticks "$RB_PID" threaded-ml)
sleep 10
rest_ticks=$(($(lsn_cpu_ticks "$RB_PID") - ticks))
rest_server_ticks=$(($(lsn_thread_ticks "$RB_PID" threaded-ml) - server_ticks))
lsn_quit
[ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout '$(rb_stdout_lines)'")

bound=$(lsn_lag_bound_frames "$LSN_LOG" "$second")
lsn_lags "$LSN_LOG" "$RB_WORK/onsets-first" "$from_us" "$switch_us" >"$RB_WORK/lags-first"
lsn_check_lags "$RB_WORK/lags-first" "$bound" "first sink, before the switch"
lsn_lags "$LSN_LOG" "$RB_WORK/onsets-second" "$((switch_us + 1000000))" "$stop_us" >"$RB_WORK/lags-second"
lsn_check_lags "$RB_WORK/lags-second" "$bound" "second sink, from 1 s after the switch"
first_after=$(lsn_lags "$LSN_LOG" "$RB_WORK/onsets-second" "$switch_us" "$stop_us" | head -n1)
echo "first burst on the second sink: $(awk -v s="$switch_us" '{ printf "%d ms after the switch, seen %.1f ms (%d frames) after it arrived", ($1 - s) / 1000, $2 / 1000, $3 }' <<<"$first_after")"

# Settled: from some frame within 1 s of the stop on, no pulse circle (a silent spectrum draws
# none) and nothing swollen.
settle_ms=$(awk -v stop="$stop_us" '
  $1 >= stop { if ($2 >= 0) last = $1 }
  END { printf "%d\n", (last > stop ? last - stop : 0) / 1000 }' "$LSN_LOG")
echo "the picture settled ${settle_ms} ms after the player stopped"
[ "$settle_ms" -le 1000 ] || errors+=("the picture settled only ${settle_ms} ms after the player stopped (bound 1000 ms)")

# CPU: per second, at rest as while listening to silence (clock ticks of 10 ms).
echo "CPU while listening to silence: $idle_ticks ticks in ${idle_s} s; after the stop: $rest_ticks ticks in 10 s"
idle_per_10s=$((idle_ticks * 10 / idle_s))
[ "$rest_ticks" -le $((idle_per_10s * 3 / 2 + 30)) ] ||
  errors+=("after the stop the program used $rest_ticks ticks in 10 s, beside $idle_per_10s while it listened to silence")
# The sound server's thread, which a capture waiting for data could keep busy, waits idle:
# at most 5 % of a core (times the sanitizers' patience: TSan makes its every wake-up dearer).
echo "the sound server's thread after the stop: $rest_server_ticks ticks in 10 s"
[ "$rest_server_ticks" -le $((50 * RB_PATIENCE)) ] ||
  errors+=("after the stop the sound server's thread used $rest_server_ticks ticks in 10 s (bound $((50 * RB_PATIENCE)))")

[ ${#errors[@]} -eq 0 ] || rb_fail "$(printf '%s; ' "${errors[@]}")"
echo "ok"
