#!/usr/bin/env bash
# The sound server is killed under `ringbeat --listen` and a new one starts on the same socket,
# its sink there at once or SINK_LATE_S seconds after the server answers: within 2 s of the
# sink being there, the program records its monitor again (the server shows the stream), and
# a tone played there swells the pulse circle. The program keeps running through it and ends
# with q, exit code 0.
# Usage: listen_restart_test.sh pulseaudio|pipewire SINK_LATE_S
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/../lib/listen.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}" "${PULSE_WATCH:?}" "${MONITOR_ONSETS:?}"
kind=${1:?pulseaudio or pipewire}
sink_late_s=${2:?seconds}
command -v "$kind" >/dev/null || rb_skip "$kind is not installed"
max_resume_ms=2000
sink=restarted
errors=()

# start_server LATE_S: a new server on the program's socket whose null sink is default LATE_S s
# after it answers (under PulseAudio a sink there at once is settled first); sets sink_us to the
# moment the sink is there.
start_server() {
  if [ "$1" = 0 ]; then
    rb_restartable_server_start "$kind" "$sink" settle_new_sink || return 1
  else
    rb_restartable_server_start "$kind" "" || return 1
    sleep "$1"
    PULSE_SERVER=$RB_SERVER_ADDRESS rb_pipewire_null_sink "$sink" || return 1
  fi
  server_address=$RB_SERVER_ADDRESS
  sink_us=$(lsn_now_us)
}
settle_new_sink() {
  [ "$kind" = pipewire ] || lsn_settle_sink
}
# lsn_settle_sink: silence on the sink at a low latency; a new PulseAudio null sink renders 2 s
# ahead until such a stream has played a while.
lsn_settle_sink() {
  pacat --raw --latency-msec=20 --device="$sink" /dev/zero >/dev/null 2>&1 &
  _rb_pids+=($!)
  rb_wait_sink_latency_below_ms "$sink" 50 10 || rb_fail "the latency of $sink stayed high"
}

# A steady tone in the left channel, noise and 43 Hz in the right (the spokes' length): a
# swollen circle all through.
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "aevalsrc=0.8*sin(2*PI*220*t):d=60:s=48000" -f lavfi -i "anoisesrc=c=pink:a=0.3:d=60:r=48000" \
  -f lavfi -i "aevalsrc=0.45*sin(2*PI*43*t):d=60:s=48000" \
  -filter_complex "[1][2]amix=inputs=2:normalize=0[right];[0][right]join=inputs=2:channel_layout=stereo" \
  -f s16le "$RB_WORK/tone.raw" ||
  rb_fail "could not generate the tone"
play_tone() {
  pacat --raw --format=s16le --rate=48000 --channels=2 --latency-msec=20 --device="$sink" \
    "$RB_WORK/tone.raw" >/dev/null 2>&1 &
  _rb_pids+=($!)
  tone_pid=$!
}
# swollen_since US: true when a frame after US shows a swollen circle.
swollen_since() {
  awk -v from="$1" -v swollen="$LSN_SWOLLEN" '$1 >= from && $2 >= swollen { found = 1 } END { exit !found }' "$LSN_LOG"
}

start_server 0 || rb_fail "own $kind did not start"
export PULSE_SERVER=$server_address
[ "$kind" = pipewire ] && lsn_settle_sink
lsn_start --listen
play_tone
rb_poll $((3 * RB_PATIENCE)) swollen_since 0 || rb_fail "the tone on the first server never swelled the circle"

rb_restartable_server_kill
kill "$tone_pid" 2>/dev/null
sleep 1
rb_running || rb_fail "the program ended with the sound server"
start_server "$sink_late_s" || rb_fail "the new $kind did not start"
export PULSE_SERVER=$server_address
resumed_ms=""
capturing_new_sink() { [ "$(lsn_recorded_source)" = "$sink.monitor" ]; }
rb_poll $((6 * RB_PATIENCE)) capturing_new_sink && resumed_ms=$((($(lsn_now_us) - sink_us) / 1000))
echo "sink ${sink_late_s} s late: capture resumed ${resumed_ms:-never} ms after the sink was there"
if [ -z "$resumed_ms" ]; then
  errors+=("no capture on the new server's sink within $((6 * RB_PATIENCE)) s")
  echo "--- what the new server has:" >&2
  { pactl info | grep -E '^Default (Sink|Source)'; pactl list short sinks; pactl list short sources
    pactl list short source-outputs; } >&2 2>&1
elif [ "$resumed_ms" -gt $((max_resume_ms * RB_PATIENCE)) ]; then
  errors+=("capture resumed ${resumed_ms} ms after the sink was there (bound $max_resume_ms ms)")
fi
# And the picture moves with what the new sink plays (once its latency has settled).
lsn_settle_sink
tone_us=$(lsn_now_us)
play_tone
rb_poll $((3 * RB_PATIENCE)) swollen_since "$tone_us" || errors+=("the tone on the new server never swelled the circle")
rb_running || errors+=("the program ended")
lsn_quit
[ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout '$(rb_stdout_lines)'")

[ ${#errors[@]} -eq 0 ] || rb_fail "$(printf '%s; ' "${errors[@]}")"
echo "ok"
