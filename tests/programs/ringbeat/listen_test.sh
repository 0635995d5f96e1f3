#!/usr/bin/env bash
# `ringbeat --listen` draws what another client plays into the default sink: each loud burst
# swells the pulse circle within the frame lag plus 2 frames of its arrival at the sink's
# monitor (plus the latency the sink reports, which the picture waits for on purpose), read off
# the frames the program shows and counted in them. The default source is another sink's monitor carrying a tone of
# its own (a microphone's stand-in): it is not what is captured, so between the bursts the
# circle is back at rest. Then the names: --sources, --listen=NAME with a sink, a monitor and a
# plain source (the server shows which source the program records), a name that matches
# nothing (the notice, code 10, the names on stderr, exit code 1), and no server at all (exit
# code 0, as for a file that cannot be played).
# The stand-in is a sink's monitor rather than a source of its own: a remapped source of a
# monitor carried no sound under PulseAudio here, and PipeWire's server has no null source.
. "$(dirname "$0")/../../lib/e2e.sh"
. "$(dirname "$0")/../../lib/listen.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}" "${PULSE_WATCH:?}" "${MONITOR_ONSETS:?}" "${WIDGET_DUMP:?}"
command -v ffmpeg >/dev/null || rb_fail "ffmpeg is missing (scripts/install-deps.sh test)"
notice="Chybný nebo žádný soubor"
sink=$RINGBEAT_TEST_SINK
errors=()

# The microphone's stand-in: a sink of its own playing a tone, its monitor the default source.
rb_add_null_sink 2
mic_sink=$RB_SINK
ffmpeg -nostdin -loglevel error -re -f lavfi -i "aevalsrc=0.8*sin(2*PI*330*t):d=600:s=$RB_RATE_HZ" \
  -f lavfi -i "anoisesrc=c=pink:a=0.3:d=600:r=$RB_RATE_HZ" \
  -filter_complex "[0][1]amix=inputs=2:normalize=0,pan=stereo|c0=c0|c1=c0" -f s16le - 2>/dev/null |
  pacat --raw --format=s16le --rate="$RB_RATE_HZ" --channels=2 --latency-msec=20 \
    --device="$mic_sink" >/dev/null 2>&1 &
_rb_pids+=($!)
pactl set-default-source "$mic_sink.monitor" || rb_fail "cannot make $mic_sink.monitor the default source"

# Silence on the test sink, so that its latency settles low before the bursts are timed.
pacat --raw --latency-msec=20 --device="$sink" /dev/zero >/dev/null 2>&1 &
_rb_pids+=($!)
rb_wait_sink_latency_below_ms "$sink" 50 10 || rb_fail "the latency of $sink stayed high"
# A sanitized program's frames come 70-200 ms apart, and the quiet part between two bursts
# starts only after the frames the lag bound allows: bursts further apart leave it room.
[ -n "$(rb_sanitizer "$RINGBEAT_BIN")" ] && LSN_BURST_PERIOD_MS=1400
lsn_make_bursts "$RB_WORK/bursts.raw" 6

# --- The default sink, with a microphone beside it ---------------------------------------------
lsn_onsets_start "$sink.monitor" "$RB_WORK/onsets"
lsn_start --listen
recorded=$(lsn_recorded_source)
[ "$recorded" = "$sink.monitor" ] || errors+=("--listen records '$recorded', want $sink.monitor")
sleep 1
from_us=$(lsn_now_us)
lsn_play "$RB_WORK/bursts.raw" "$sink"
wait "$LSN_PLAYER"
sleep 0.5
to_us=$(lsn_now_us)
bound=$(lsn_lag_bound_frames "$LSN_LOG" "$sink")
echo "frame period $(($(lsn_frame_period_us "$LSN_LOG") / 1000)) ms, sink latency $(rb_sink_latency_us "$sink") us"
lsn_lags "$LSN_LOG" "$RB_WORK/onsets" "$from_us" "$to_us" >"$RB_WORK/lags"
lsn_check_lags "$RB_WORK/lags" "$bound" "default sink"
# Between the bursts (from settle_us after one to just before the next) the circle is at rest:
# a capture of the microphone's tone would keep it swollen.
# Quiet from the burst's end (150 ms) and the meter's 50 ms on, plus the frames the bound
# allows: a sanitized program's frames come late, and few of them fall in the quiet part.
settle_us=$((200000 + bound * $(lsn_frame_period_us "$LSN_LOG")))
min_quiet=20
[ -n "$(rb_sanitizer "$RINGBEAT_BIN")" ] && min_quiet=2
restless=$(awk -v swollen="$LSN_SWOLLEN" -v period="$LSN_BURST_PERIOD_MS" -v settle="$settle_us" '
  FNR == NR { if ($1 !~ /ready/) on[++n] = $1; next }
  { for (i = 1; i <= n; i++) if ($1 >= on[i] + settle && $1 <= on[i] + (period - 30) * 1000) {
      quiet++; if ($2 >= swollen - 5) loud++ } }
  END { printf "%d %d\n", loud, quiet }' "$RB_WORK/onsets" "$LSN_LOG")
echo "frames between the bursts swollen / all: $restless"
read -r loud quiet <<<"$restless"
[ "$quiet" -ge "$min_quiet" ] || errors+=("only $quiet frames between the bursts")
[ "$loud" = 0 ] || errors+=("$loud frames between the bursts show a swollen circle (the microphone?)")
lsn_quit
[ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("--listen: stdout '$(rb_stdout_lines)'")

# --- --sources -------------------------------------------------------------------------------
"$RINGBEAT_BIN" --sources >"$RB_WORK/sources" 2>"$RB_WORK/sources.err"
code=$?
echo "--- --sources:"; cat "$RB_WORK/sources"
[ "$code" = 0 ] || errors+=("--sources: exit code $code")
# Monitors first; the default sink's monitor marked; every line name TAB description [TAB default].
want_default=$(printf '%s\t' "$sink.monitor")
grep -q "^$want_default[^	]*	default\$" "$RB_WORK/sources" || errors+=("--sources does not mark $sink.monitor as the default")
[ "$(grep -c '	default$' "$RB_WORK/sources")" = 1 ] || errors+=("--sources marks more than one default")
awk -F'\t' 'NF < 2 || NF > 3 || (NF == 3 && $3 != "default") { bad = 1 } END { exit bad }' \
  "$RB_WORK/sources" || errors+=("--sources has a line not NAME TAB DESCRIPTION [TAB default]")
# A plain source (no monitor): a remapped source, which both servers offer.
module=$(pactl load-module module-remap-source "master=$mic_sink.monitor" source_name=plain) ||
  rb_fail "cannot load a remapped source"
_rb_modules+=("$module")
"$RINGBEAT_BIN" --sources >"$RB_WORK/sources2" 2>/dev/null
last_monitor=$(grep -n '\.monitor	' "$RB_WORK/sources2" | tail -n1 | cut -d: -f1)
plain_line=$(grep -n '^plain	' "$RB_WORK/sources2" | cut -d: -f1)
[ -n "$plain_line" ] && [ "$plain_line" -gt "${last_monitor:-0}" ] ||
  errors+=("--sources lists the plain source 'plain' (line ${plain_line:-none}) not after the monitors (last at line $last_monitor)")

# --- --listen=NAME: a sink, a monitor, a plain source -----------------------------------------
rb_add_null_sink 2
other=$RB_SINK
pacat --raw --latency-msec=20 --device="$other" /dev/zero >/dev/null 2>&1 &
_rb_pids+=($!)
rb_wait_sink_latency_below_ms "$other" 50 10 || rb_fail "the latency of $other stayed high"
lsn_make_bursts "$RB_WORK/short.raw" 3
for name in "$other" "$other.monitor" plain; do
  lsn_start "--listen=$name"
  recorded=$(lsn_recorded_source)
  want=$name
  [ "$name" = "$other" ] && want=$other.monitor
  [ "$recorded" = "$want" ] || errors+=("--listen=$name records '$recorded', want $want")
  if [ "$name" != plain ]; then
    lsn_onsets_start "$other.monitor" "$RB_WORK/onsets-$name"
    from_us=$(lsn_now_us)
    lsn_play "$RB_WORK/short.raw" "$other"
    wait "$LSN_PLAYER"
    sleep 0.5
    lsn_lags "$LSN_LOG" "$RB_WORK/onsets-$name" "$from_us" "$(lsn_now_us)" >"$RB_WORK/lags-$name"
    lsn_check_lags "$RB_WORK/lags-$name" "$(lsn_lag_bound_frames "$LSN_LOG" "$other")" "--listen=$name"
  fi
  lsn_quit
  [ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("--listen=$name: stdout '$(rb_stdout_lines)'")
done

# --- A name that matches nothing, and no server ------------------------------------------------
mkdir -m 700 "$RB_WORK/empty-runtime"
printf 'autospawn = no\n' >"$RB_WORK/no-autospawn.conf"
no_server=(-u PULSE_SERVER "XDG_RUNTIME_DIR=$RB_WORK/empty-runtime" "PULSE_CLIENTCONFIG=$RB_WORK/no-autospawn.conf")
# case | argument | stdout | exit code
for entry in "no such name|--listen=no-such-sink|0 10|1" "no server|--listen|3 1|0"; do
  IFS='|' read -r what arg want want_code <<<"$entry"
  env_args=()
  [ "$what" = "no server" ] && env_args=("${no_server[@]}")
  rm -f "$RB_WORK/widgets"
  rb_start "${env_args[@]}" "GTK_MODULES=$WIDGET_DUMP" "RB_WIDGET_DUMP=$RB_WORK/widgets" "$RINGBEAT_BIN" "$arg"
  box=$(rb_wait_window_named "$notice" 15)
  rb_focus "$box"
  rb_keys Return
  rb_wait_exit 10
  [ "$RB_EXIT_CODE" = "$want_code" ] || errors+=("$what: exit code $RB_EXIT_CODE, want $want_code")
  [ "$(rb_stdout_lines | tr '\n' ' ')" = "$want " ] || errors+=("$what: stdout '$(rb_stdout_lines | tr '\n' ' ')', want '$want'")
  if [ "$what" = "no such name" ]; then
    for listed in "$sink.monitor" "$other.monitor" plain; do
      grep -q "^$listed	" "$RB_WORK/stderr" || errors+=("$what: $listed is not listed on stderr")
    done
  fi
done
env "${no_server[@]}" "$RINGBEAT_BIN" --sources >"$RB_WORK/sources3" 2>"$RB_WORK/sources3.err"
code=$?
[ "$code" = 1 ] || errors+=("--sources without a server: exit code $code, want 1")
[ -s "$RB_WORK/sources3" ] && errors+=("--sources without a server printed on stdout")
grep -q . "$RB_WORK/sources3.err" || errors+=("--sources without a server says nothing on stderr")
echo "--sources without a server: $(cat "$RB_WORK/sources3.err")"

[ ${#errors[@]} -eq 0 ] || rb_fail "$(printf '%s; ' "${errors[@]}")"
echo "ok"
