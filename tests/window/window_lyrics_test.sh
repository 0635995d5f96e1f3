#!/usr/bin/env bash
# Lyrics in the window: the .lrc beside the track is found and drawn as a video draws it, each
# line during its own time and in no other (screenshots before, during and after it, the track
# taken back to its start first), white in the band below the ring, clear of the figures; the
# word stamps light word by word (lit white, the words still to come grey); the next line
# shown dimmer under the current one; and a malformed .lrc is named on stderr while the window
# plays on without lines.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}"
command -v import >/dev/null || rb_fail "import (ImageMagick) is missing"
command -v ffmpeg >/dev/null || rb_fail "ffmpeg is missing (scripts/install-deps.sh test)"

seconds=$(rb_window_track_seconds 16)
ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=c=pink:a=0.3:d=$seconds:r=44100" -ac 2 \
  "$RB_WORK/song.wav" || rb_fail "no track"
# Line one from 3 s with two stamped words (the second sung at 6 s), line two from 9 s, and
# nothing from 11.5 s on. Each shot below is taken a second into its span and a second before
# its end: after the seek the position heard stands about a second before it moves on.
printf '[00:03.00]<00:03.00>MMMM <00:06.00>WWWW\n[00:09.00]Second line\n[00:11.50]\n' >"$RB_WORK/song.lrc"

shot() { import -window "$window" -depth 8 "ppm:$RB_WORK/$1.ppm" || rb_fail "screenshot failed"; }
# count NAME COLOUR [GEOMETRY]: pixels of COLOUR (#RRGGBB) in screenshot NAME (or in its
# part WxH+X+Y).
count() {
  convert "$RB_WORK/$1.ppm" ${3:+-crop "$3"} -format %c histogram:info:- |
    awk -v c="$2" '$3 == c { n += $1 + 0 } END { print n + 0 }'
}
# white_box NAME: the box of the white pixels, as WxH+X+Y (0x0 when none).
white_box() {
  convert "$RB_WORK/$1.ppm" -fill black +opaque '#FFFFFF' -format '%@' info:
}

rb_root_children >"$RB_WORK/before"
rb_start LSAN_OPTIONS=print_suppressions=0 "$RINGBEAT_BIN" --no-config "$RB_WORK/song.wav"
window=$(rb_wait_new_window "$RB_WORK/before" 10)
rb_focus "$window"
rb_keys Home  # the track from its start, whenever the window came up
start=$(date +%s%N)
# at S: waits until S seconds of the track from the key above.
at() {
  local wait_ms=$(($(awk -v s="$1" 'BEGIN { printf "%d", s * 1000 }') - ($(date +%s%N) - start) / 1000000))
  [ "$wait_ms" -gt 0 ] || rb_fail "too late for the shot at $1 s (the machine is slow)"
  sleep "$(awk -v ms="$wait_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
}
at 2.8; shot before
at 5.1; shot first
at 8.1; shot both
at 11.2; shot second
at 13.8; shot after

read -r width height _ < <(rb_window_geometry "$window" | tr 'x+' '  ')
echo "window ${width}x${height}; white: before $(count before '#FFFFFF') first $(count first '#FFFFFF')" \
  "both $(count both '#FFFFFF') second $(count second '#FFFFFF') after $(count after '#FFFFFF')"
for name in before after; do
  [ "$(count "$name" '#FFFFFF')" = 0 ] || rb_fail "$name the lines' time: white text drawn"
done
for name in first both second; do
  [ "$(count "$name" '#FFFFFF')" -gt 300 ] || rb_fail "$name: no line drawn ($(count "$name" '#FFFFFF') white)"
  # Below the ring's usual reach (300 px from the centre), centred across.
  read -r w h x y < <(white_box "$name" | tr 'x+' '  ')
  [ "$y" -ge $((height / 2 + 200)) ] || rb_fail "$name: the line starts at row $y, over the figures"
  # Centred across, once all its words are lit.
  [ "$name" = first ] && continue
  centre=$((x + w / 2 - width / 2))
  [ "${centre#-}" -le 20 ] || rb_fail "$name: the line's centre is $centre px off the middle"
done
# Words lit as sung: the first word alone, then both, the grey of the unsung word going.
grey_first=$(count first '#8C8C8C') grey_both=$(count both '#8C8C8C')
[ "$grey_first" -gt 100 ] || rb_fail "before its stamp the second word is not grey ($grey_first)"
[ "$grey_both" -lt $((grey_first / 10)) ] || rb_fail "after its stamp the second word stays grey ($grey_both)"
[ "$(count both '#FFFFFF')" -gt $(($(count first '#FFFFFF') * 3 / 2)) ] ||
  rb_fail "after its stamp the second word is not lit"
# The next line under the current one, dimmer (white at 0.45: #737373), only beside it: in the
# band of the bottom 56 rows (at 720 rows: the next line's box, 20 rows above the edge).
next_band="${width}x$((height * 56 / 720))+0+$((height - height * 56 / 720))"
[ "$(count first '#737373' "$next_band")" -gt 100 ] || rb_fail "no dim next line under the first"
[ "$(count second '#737373' "$next_band")" = 0 ] || rb_fail "a next line after the last"
rb_keys q
rb_wait_exit 10
[ "$RB_EXIT_CODE" = 0 ] || rb_fail "exit code $RB_EXIT_CODE"

# A malformed file beside the track: named, and the window plays on without lines.
printf '[00:01.00]fine\n[99:xx]broken\n' >"$RB_WORK/song.lrc"
rb_root_children >"$RB_WORK/before"
rb_start LSAN_OPTIONS=print_suppressions=0 "$RINGBEAT_BIN" --no-config "$RB_WORK/song.wav"
window=$(rb_wait_new_window "$RB_WORK/before" 10)
rb_focus "$window"
sleep 2
shot malformed
[ "$(count malformed '#FFFFFF')" = 0 ] || rb_fail "a malformed file's lines drawn"
rb_keys q
rb_wait_exit 10
[ "$RB_EXIT_CODE" = 0 ] || rb_fail "malformed: exit code $RB_EXIT_CODE"
grep -q "song.lrc:2:" "$RB_WORK/stderr" || rb_fail "the malformed line is not named: $(cat "$RB_WORK/stderr")"
echo "ok"
