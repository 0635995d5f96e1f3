#!/usr/bin/env bash
# The overlays: a title that shows in every frame and never touches the figures, in a
# landscape and a square frame; a background that covers the frame under the figures.
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/render_common.sh"
: "${FRAME_STATS:?}" "${FRAME_ANNULUS:?}" "${SIGNAL_MATCH:?}"

# Loud low-passed noise with a beat: long spectrum lines, a swelling pulse circle.
"$SIGNAL_MATCH" generate "$RB_WORK/noise.wav" 2 >/dev/null || rb_fail "no test signal"
ffmpeg -nostdin -v error -i "$RB_WORK/noise.wav" -af "volume=1.8,alimiter=limit=0.95" \
  -metadata title="Ringsång" -metadata artist="Ἀρτίστ" -y "$RB_WORK/song.flac" || rb_fail "no song"

grey() { ffmpeg -nostdin -v error -i "$1" -map 0:v -f rawvideo -pix_fmt gray -y "$2"; }

# Lossless frames: without and with the title they differ only where the title is.
for size in 640x360 540x540; do
  w=${size%x*} h=${size#*x}
  render --overwrite --size "$size" --fps 25 --quality 0 "$RB_WORK/song.flac" "$RB_WORK/plain.mkv"
  [ "$RENDER_CODE" = 0 ] || rb_fail "$size: exit $RENDER_CODE"
  for how in "--title=Ἀρτίστ — Ringsång, ギター" "--title-from-tags"; do
    render --overwrite --size "$size" --fps 25 --quality 0 "$how" "$RB_WORK/song.flac" "$RB_WORK/titled.mkv"
    [ "$RENDER_CODE" = 0 ] || rb_fail "$size $how: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
    # A square frame at the figures' own size leaves the title no room: they are drawn smaller,
    # as the render says; the frames without the title are drawn at that size too.
    scale=$(sed -n 's/^ringbeat-render: the figures drawn at --scale \([0-9.]*\) to leave the title room$/\1/p' "$RB_WORK/stderr")
    case $size:$scale in
      540x540:0.[5-8]*) ;;
      540x540:*) rb_fail "$size $how: the figures not made smaller for the title: $(cat "$RB_WORK/stderr")" ;;
      *:?*) rb_fail "$size $how: the figures made smaller in a landscape frame" ;;
    esac
    without=$RB_WORK/plain.mkv
    if [ -n "$scale" ]; then
      without=$RB_WORK/plain-$scale.mkv
      render --overwrite --size "$size" --fps 25 --quality 0 --scale "$scale" "$RB_WORK/song.flac" "$without"
      [ "$RENDER_CODE" = 0 ] || rb_fail "$size --scale $scale: exit $RENDER_CODE"
    fi
    grey "$without" "$RB_WORK/plain.grey"
    grey "$RB_WORK/titled.mkv" "$RB_WORK/titled.grey"
    "$FRAME_STATS" overlay "$w" "$h" 8 "$RB_WORK/plain.grey" "$RB_WORK/titled.grey" >"$RB_WORK/overlay" ||
      rb_fail "no overlay figures"
    frames=$(wc -l <"$RB_WORK/overlay")
    [ "$frames" -ge 50 ] || rb_fail "$size: $frames frames"
    # Visible: a few hundred pixels of text in every frame; clear: no figure pixel in its box.
    bad=$(awk -F'[= ]' '$2 < 150 || $4 > 0 { n++ } END { print n + 0 }' "$RB_WORK/overlay")
    [ "$bad" = 0 ] || rb_fail "$size $how: $bad frames with the title hidden or touching the figures: $(awk -F'[= ]' '$2 < 150 || $4 > 0' "$RB_WORK/overlay" | head -n3 | paste -sd' ')"
    echo "$size $how: the title in all $frames frames, clear of the figures: ok"
  done
done

# A scale chosen stands; a theme's is brought down for the title as the design's size is.
render --overwrite --size 540x540 --fps 25 --scale 0.8 --title-from-tags "$RB_WORK/song.flac" "$RB_WORK/chosen.mp4"
[ "$RENDER_CODE" = 0 ] && ! grep -q "figures drawn at" "$RB_WORK/stderr" ||
  rb_fail "--scale 0.8 with a title: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
render --overwrite --size 540x540 --fps 25 --theme aurora --title-from-tags "$RB_WORK/song.flac" "$RB_WORK/aurora.mp4"
[ "$RENDER_CODE" = 0 ] && grep -q "^ringbeat-render: the figures drawn at --scale 0\.[5-8]" "$RB_WORK/stderr" ||
  rb_fail "aurora's scale with a title in a square: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
echo "540x540: a chosen scale stands, a theme's makes room for the title: ok"

# Title and artist from the tags drawn large in the theme's colour; an untagged file says so.
render --overwrite --size 640x360 --fps 25 --theme ember --title-from-tags "$RB_WORK/song.flac" \
  "$RB_WORK/ember.mp4"
[ "$RENDER_CODE" = 0 ] && ! grep -q warning "$RB_WORK/stderr" || rb_fail "ember title: $(cat "$RB_WORK/stderr")"
ffmpeg -nostdin -v error -i "$RB_WORK/noise.wav" -y "$RB_WORK/untagged.flac" || rb_fail "no untagged song"
render --overwrite --size 640x360 --fps 25 --title-from-tags "$RB_WORK/untagged.flac" "$RB_WORK/untagged.mp4"
[ "$RENDER_CODE" = 0 ] || rb_fail "untagged: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
grep -qxF "ringbeat-render: warning: '$RB_WORK/untagged.flac' has no title or artist tag: no title drawn" \
  "$RB_WORK/stderr" || rb_fail "no warning for an untagged file: $(cat "$RB_WORK/stderr")"
echo "--title-from-tags: a warning when the file has no tags: ok"

# A 4:3 image, left half one colour and right half another, with a stripe along its top that
# covering a 16:9 frame cuts off (scaled to the width, an eighth of it overflows each edge).
ffmpeg -nostdin -v error -f lavfi -i "color=c=0x3060a0:s=400x300" -vf \
  "drawbox=x=0:y=0:w=200:h=300:color=0xa04020:t=fill,drawbox=x=0:y=0:w=400:h=30:color=0x20c020:t=fill" \
  -frames:v 1 -y "$RB_WORK/background.png" || rb_fail "no background image"
render --overwrite --size 640x360 --fps 25 --background "$RB_WORK/background.png" \
  "$RB_WORK/song.flac" "$RB_WORK/background.mp4"
[ "$RENDER_CODE" = 0 ] || rb_fail "background: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
ffmpeg -nostdin -v error -i "$RB_WORK/background.mp4" -f rawvideo -pix_fmt rgb24 -y "$RB_WORK/background.rgb"
# corner ; x ; y ; colour
corners=("top left;4;4;160 64 32" "top right;596;4;48 96 160" "bottom left;4;316;160 64 32" "bottom right;596;316;48 96 160")
for c in "${corners[@]}"; do
  IFS=';' read -r name x y want <<<"$c"
  off=$("$FRAME_STATS" mean 640 360 "$x" "$y" 40 40 "$RB_WORK/background.rgb" | awk -v want="$want" '
    { split(want, w, " "); for (i = 1; i <= 3; i++) { d = $i - w[i]; if (d < 0) d = -d; if (d > worst) worst = d } }
    END { print worst + 0 }')
  [ "$off" -le 16 ] || rb_fail "background: the $name corner is off by $off from $want"
done
echo "background: covers the frame under the figures: ok"
# The figures are still drawn over it: the ring's orange (grey 135, the image's halves about
# 90) around its inner circle, 200 of 720 units from the centre, in every frame.
grey "$RB_WORK/background.mp4" "$RB_WORK/background.grey"
unlit=$("$FRAME_ANNULUS" 640 360 96 112 120 <"$RB_WORK/background.grey" | awk '$1 < 20 { n++ } END { print n + 0 }')
[ "$unlit" = 0 ] || rb_fail "background: the ring is missing over it in $unlit frames"
echo "background: the figures drawn over it: ok"
