#!/usr/bin/env bash
# Looks in the window: a settings file with a wrong key is named on stderr, file, line and key,
# and the window goes on; t turns the next frames to the next theme (screenshots: the classic
# orange of the rings goes, ember's background and yellow come), and after the last theme the
# first comes back.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}"
command -v import >/dev/null || rb_fail "import (ImageMagick) is missing"
command -v ffmpeg >/dev/null || rb_fail "ffmpeg is missing (scripts/install-deps.sh test)"

# Loud pink noise: long lines in every band of both rings.
ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=c=pink:a=0.6:d=$(rb_window_track_seconds 10):r=44100" \
  -ac 2 "$RB_WORK/noise.wav" || rb_fail "no track"
printf '[colours]\npulse=wrong\n[figures]\ntriangle=true\n' >"$RB_WORK/bad.conf"

# pixels NAME COLOUR: how many pixels of the window's screenshot NAME have COLOUR (#RRGGBB).
pixels() {
  convert "$RB_WORK/$1.ppm" -format %c histogram:info:- |
    awk -v c="$2" '$3 == c { n += $1 + 0 } END { print n + 0 }'
}
shot() {
  import -window "$window" -depth 8 "ppm:$RB_WORK/$1.ppm" || rb_fail "screenshot failed"
}
themes=$("$RINGBEAT_BIN" --themes | wc -l)
[ "$themes" -ge 5 ] || rb_fail "only $themes themes"

rb_root_children >"$RB_WORK/before"
rb_start LSAN_OPTIONS=print_suppressions=0 "$RINGBEAT_BIN" --config "$RB_WORK/bad.conf" "$RB_WORK/noise.wav"
window=$(rb_wait_new_window "$RB_WORK/before" 10)
rb_focus "$window"
sleep 1
shot classic
[ "$(pixels classic '#CC8000')" -gt 50 ] || rb_fail "no classic orange at the start: $(pixels classic '#CC8000')"
[ "$(pixels classic '#000000')" -gt 500000 ] || rb_fail "no black background at the start"

rb_keys t
sleep 0.3
shot ember
[ "$(pixels ember '#CC8000')" = 0 ] || rb_fail "after t, the classic orange is still drawn"
[ "$(pixels ember '#140804')" -gt 500000 ] || rb_fail "after t, no ember background"
[ "$(pixels ember '#E0A030')" -gt 50 ] || rb_fail "after t, no ember yellow"

# Round to the first theme again.
for ((i = 1; i < themes; i++)); do
  rb_keys t
  sleep 0.1
done
sleep 0.3
shot again
[ "$(pixels again '#CC8000')" -gt 50 ] || rb_fail "after every theme, classic did not come back"

rb_keys q
rb_wait_exit 10
[ "$RB_EXIT_CODE" = 0 ] || rb_fail "exit code $RB_EXIT_CODE"
expected="$RINGBEAT_BIN: $RB_WORK/bad.conf:2: [colours] pulse: 'wrong' is not a colour: #RRGGBB or #RRGGBBAA"
grep -vi 'gtk\|dconf\|suppress' "$RB_WORK/stderr" >"$RB_WORK/ours"
[ "$(cat "$RB_WORK/ours")" = "$expected" ] || rb_fail "stderr is not the one line: $(cat "$RB_WORK/ours")"

# The window's bold look: [window] line-width and antialias widen the lines: five times the
# lit pixels of the 1-pixel lines and more (smoothing alone gives about three).
printf '[window]\nline-width=4\nantialias=true\n' >"$RB_WORK/bold.conf"
rb_root_children >"$RB_WORK/before"
rb_start LSAN_OPTIONS=print_suppressions=0 "$RINGBEAT_BIN" --config "$RB_WORK/bold.conf" "$RB_WORK/noise.wav"
window=$(rb_wait_new_window "$RB_WORK/before" 10)
rb_focus "$window"
sleep 1
shot bold
lit() { convert "$RB_WORK/$1.ppm" -format %c histogram:info:- |
  awk '$3 != "#000000" { n += $1 + 0 } END { print n + 0 }'; }
[ "$(lit bold)" -gt $((5 * $(lit classic))) ] ||
  rb_fail "the bold look lights $(lit bold) pixels, the plain $(lit classic)"
echo "lit: bold $(lit bold), plain $(lit classic)"
rb_keys q
rb_wait_exit 10
[ "$RB_EXIT_CODE" = 0 ] || rb_fail "bold: exit code $RB_EXIT_CODE"
echo "ok"
