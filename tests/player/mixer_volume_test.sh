#!/usr/bin/env bash
# The stream's volume is the server's: a mixer's change (`pactl set-sink-input-volume`) is what
# `playerctl volume` reads, announced by a PropertiesChanged within 0.2 s; the keys step from
# it, up to 130 % and no further; the next track's stream opens at the volume last chosen,
# in the mixer or with the keys.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
[ -n "${RINGBEAT_BIN:-}" ] || rb_fail "RINGBEAT_BIN is not set (ringbeat not built)"
: "${SIGNAL_MATCH:?}" "${KEY_PROBE:?}"
command -v playerctl >/dev/null || rb_fail "playerctl is missing (scripts/install-deps.sh test)"

rb_private_bus
export DBUS_SESSION_BUS_ADDRESS=$RB_BUS_ADDRESS

failures=0
check() {  # WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected '$2', got '$3'" >&2
    failures=$((failures + 1))
  fi
}

# The program's sink input: its index, and its volume in percent (the first channel's).
sink_input_index() {
  pactl list sink-inputs | awk -v pid="$RB_PID" '
    /^Sink Input #/ { index_ = substr($3, 2) }
    $0 ~ "application.process.id = \"" pid "\"" { print index_; exit }'
}
sink_input_percent() {
  pactl list sink-inputs | awk -v pid="$RB_PID" '
    /^Sink Input #/ { volume = "" }
    /^[ \t]*Volume:/ && volume == "" { for (i = 1; i <= NF; i++) if ($i ~ /%$/) { volume = $i; break } }
    $0 ~ "application.process.id = \"" pid "\"" { sub(/%/, "", volume); print volume; exit }'
}
percent_is() { [ "$(sink_input_percent)" = "$1" ]; }
volume_reads() { [ "$(playerctl -p ringbeat volume 2>/dev/null)" = "$1" ]; }

first_seconds=$(rb_window_track_seconds 10)
"$SIGNAL_MATCH" generate "$RB_WORK/one.wav" "$first_seconds" --rate "$RB_RATE_HZ" || rb_fail "generate"
"$SIGNAL_MATCH" generate "$RB_WORK/two.wav" 3 --rate "$RB_RATE_HZ" || rb_fail "generate"

rb_root_children >"$RB_WORK/before"
rb_start "$RINGBEAT_BIN" "$RB_WORK/one.wav" "$RB_WORK/two.wav"
window=$(rb_wait_new_window "$RB_WORK/before" 10)
rb_focus "$window"
rb_poll 5 sh -c 'playerctl -l 2>/dev/null | grep -qx ringbeat' || rb_fail "no player named ringbeat"
has_sink_input() { [ -n "$(sink_input_index)" ]; }
rb_poll 3 has_sink_input || rb_fail "no sink input of the program"
first_index=$(sink_input_index)

# The player's signals on the bus (GVariant prints 0.3 as 0.29999999999999999).
stdbuf -oL gdbus monitor --session --dest org.mpris.MediaPlayer2.ringbeat >"$RB_WORK/monitor" 2>&1 &
_rb_pids+=($!)
rb_poll 5 grep -q 'Monitoring' "$RB_WORK/monitor" || true
sleep 0.2  # its match rule is in place
announced() { grep -qE "'Volume': <0\.(3|29999)" "$RB_WORK/monitor"; }

# The mixer's change, as GNOME's or pavucontrol's would make it.
set_ns=$(date +%s%N)
pactl set-sink-input-volume "$first_index" 30%
if rb_poll -i 0.01 2 announced; then
  announced_ms=$((($(date +%s%N) - set_ns) / 1000000))
  echo "volume_announced_after_mixer_ms=$announced_ms (at most)"
  [ "$announced_ms" -le 200 ] || check "PropertiesChanged within 200 ms" "<= 200" "$announced_ms"
else
  check "PropertiesChanged for the mixer's 30 %" announced "$(cat "$RB_WORK/monitor")"
fi
rb_poll 1 volume_reads 0.300000 || check "playerctl volume after the mixer's change" 0.300000 \
  "$(playerctl -p ringbeat volume 2>&1)"

# The keys step from the mixer's value, and stop at 130 %.
"$KEY_PROBE" Down >/dev/null || rb_fail "key_probe Down"
rb_poll 2 percent_is 28 || check "Down after the mixer's 30 %" 28 "$(sink_input_percent)"
pactl set-sink-input-volume "$first_index" 126%
rb_poll 1 volume_reads 1.260000 || check "playerctl volume at the mixer's 126 %" 1.260000 \
  "$(playerctl -p ringbeat volume 2>&1)"
for want in 128 130 130; do
  "$KEY_PROBE" Up >/dev/null || rb_fail "key_probe Up"
  rb_poll 2 percent_is "$want" || check "Up towards 130 %" "$want" "$(sink_input_percent)"
done
sleep 0.2
check "Up stops at 130 %" 130 "$(sink_input_percent)"

# The mixer's last word goes on with the next track.
pactl set-sink-input-volume "$first_index" 45%
rb_poll 1 volume_reads 0.450000 || check "playerctl volume at the mixer's 45 %" 0.450000 \
  "$(playerctl -p ringbeat volume 2>&1)"
playerctl -p ringbeat next
next_opened() { local i; i=$(sink_input_index); [ -n "$i" ] && [ "$i" != "$first_index" ]; }
rb_poll 3 next_opened || check "the next track's stream" "a new sink input" "$(sink_input_index)"
check "the next track's volume" 45 "$(sink_input_percent)"
check "playerctl volume on the next track" 0.450000 "$(playerctl -p ringbeat volume 2>&1)"
"$KEY_PROBE" Down >/dev/null || rb_fail "key_probe Down"
rb_poll 2 percent_is 43 || check "Down on the next track" 43 "$(sink_input_percent)"

rb_wait_exit 20
check "exit code" 0 "$RB_EXIT_CODE"

[ "$failures" -eq 0 ] || { cat "$RB_WORK/stderr" >&2; rb_fail "$failures check(s) failed"; }
echo "mixer volume: all checks passed"
