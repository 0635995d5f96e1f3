#!/usr/bin/env bash
# How far the track has played: the strip is drawn in every frame clear of the figures at each
# shape and nowhere else, its line fills frame by frame and its time changes each second;
# [video] progress is --progress, which wins over it.
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/render_common.sh"
: "${FRAME_STATS:?}"

export HOME=$RB_WORK/home XDG_CONFIG_HOME=
mkdir -p "$HOME"
voice="0.5*sin(2*PI*(50+100*exp(-30*mod(t,0.5)))*t)*exp(-6*mod(t,0.5))+0.25*sin(2*PI*110*t)+0.2*(random(0)-0.5)"
ffmpeg -nostdin -v error -f lavfi -i "aevalsrc='$voice|$voice':d=2:s=44100" -c:a pcm_s16le \
  "$RB_WORK/music.wav" || rb_fail "no music"
grey() { ffmpeg -nostdin -v error -i "$1" -map 0:v -f rawvideo -pix_fmt gray -y "$2"; }
# run NAME SIZE [OPTION...]: a lossless render's grey frames in $RB_WORK/NAME.grey
run() {
  local name=$1 size=$2
  shift 2
  render --overwrite --size "$size" --fps 24 --quality 0 "$@" "$RB_WORK/music.wav" "$RB_WORK/$name.mkv"
  [ "$RENDER_CODE" = 0 ] || rb_fail "$name: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
  grey "$RB_WORK/$name.mkv" "$RB_WORK/$name.grey"
}

# size ; options: the CPU drawer at three shapes, GL's one-pixel lines
for c in "640x360;" "360x640;" "480x480;" "640x360;--line-width=1"; do
  IFS=';' read -r size extra <<<"$c"
  w=${size%x*} h=${size#*x}
  # shellcheck disable=SC2086
  run plain "$size" --no-config $extra
  for parts in line time both; do
    # shellcheck disable=SC2086
    run "$parts" "$size" --no-config --progress "$parts" $extra
    # In every frame, in one band at the bottom, no figure pixel in its box.
    "$FRAME_STATS" bands "$w" "$h" 8 "$RB_WORK/plain.grey" "$RB_WORK/$parts.grey" >"$RB_WORK/bands" ||
      rb_fail "no bands"
    bad=$(awk -F'|' -v h="$h" '{ n = split($1, b, ";"); split(b[n], last, " ")
      if ($1 ~ /none/ || last[5] < 20 || last[6] > 0 || last[2] < h * 0.85) bad++ } END { print bad + 0 }' "$RB_WORK/bands")
    [ "$bad" = 0 ] || rb_fail "$size $extra --progress $parts: $bad frames with the strip missing, not at the bottom or over the figures: $(head -n2 "$RB_WORK/bands")"
    echo "$size $extra --progress $parts: in every frame, at the bottom, clear of the figures: ok"
  done
  # The line's played part (the title's white, above grey 128) grows from frame to frame; the
  # part to play is fainter.
  "$FRAME_STATS" overlay "$w" "$h" 128 "$RB_WORK/plain.grey" "$RB_WORK/line.grey" >"$RB_WORK/lit" ||
    rb_fail "no overlay figures"
  awk -F'[= ]' 'NR > 1 && $2 < last { exit 1 } { last = $2; if (NR == 1) first = $2 }
    END { if (last <= first + 100) exit 1 }' "$RB_WORK/lit" ||
    rb_fail "$size: the line does not fill: $(sed -n '1p;$p' "$RB_WORK/lit" | paste -sd' ')"
  # The time's pixels are the same through a second and change with the next.
  "$FRAME_STATS" overlay "$w" "$h" 8 "$RB_WORK/plain.grey" "$RB_WORK/time.grey" | cut -d' ' -f1 >"$RB_WORK/time"
  [ "$(sed -n 1p "$RB_WORK/time")" != "$(sed -n 25p "$RB_WORK/time")" ] ||
    rb_fail "$size: the time does not change after a second"
  echo "$size $extra: the line fills, the time counts: ok"
done

# Lyrics keep above the strip: their changes end before its first row.
printf '[00:00.20]A line of the lyrics long enough to fill the width\n[00:01.00]The next one\n[00:01.60]\n' \
  >"$RB_WORK/l.lrc"
run plain 640x360 --no-config
run strip 640x360 --no-config --progress both
run sung 640x360 --no-config --progress both --lyrics "$RB_WORK/l.lrc"
top=$("$FRAME_STATS" bands 640 360 8 "$RB_WORK/plain.grey" "$RB_WORK/strip.grey" | head -n1 |
  awk -F'|' '{ split($1, b, ";"); split(b[1], first, " "); print first[1] }')
low=$("$FRAME_STATS" bands 640 360 8 "$RB_WORK/strip.grey" "$RB_WORK/sung.grey" |
  awk -F'|' '$1 !~ /none/ { n = split($1, b, ";"); for (i = 1; i <= n; i++) { split(b[i], x, " "); if (x[2] > m) m = x[2] } } END { print m + 0 }')
[ "$low" -gt 0 ] && [ "$low" -lt "$top" ] || rb_fail "the lyrics reach row $low, the strip starts at $top"
echo "the lyrics above the strip (rows to $low, the strip from $top): ok"

sum() {
  render --overwrite --size 320x180 --fps 24 --antialias 0 --quality 0 "$@" "$RB_WORK/music.wav" "$RB_WORK/s.mkv"
  [ "$RENDER_CODE" = 0 ] || rb_fail "exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
  ffmpeg -nostdin -v error -i "$RB_WORK/s.mkv" -map 0:v -f framemd5 - | grep -v '^#' | md5sum | cut -d' ' -f1
}
printf '[video]\nprogress=both\n' >"$RB_WORK/p.conf"
[ "$(sum --config "$RB_WORK/p.conf")" = "$(sum --no-config --progress both)" ] ||
  rb_fail "[video] progress is not --progress"
[ "$(sum --config "$RB_WORK/p.conf" --progress none)" = "$(sum --no-config)" ] ||
  rb_fail "--progress none does not win over the file, or changes the frames"
render --progress bar "$RB_WORK/music.wav" "$RB_WORK/bad.mkv"
[ "$RENDER_CODE" = 2 ] && grep -qxF "ringbeat-render: --progress takes none, line, time or both, not 'bar'" "$RB_WORK/stderr" ||
  rb_fail "--progress bar: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
echo "[video] progress and --progress: ok"
