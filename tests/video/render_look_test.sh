#!/usr/bin/env bash
# The video looks like the live window: the ring's colours survive 4:2:0 and the encoder, the
# figures fit portrait and square frames whole, and the lines grow with the frame.
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/render_common.sh"
: "${FRAME_STATS:?}"

# Music-like: a kick drum, a snare, a low line, a chord of saw waves and a noise bed, limited
# near full scale as a mastered track is.
voice="0.5*sin(2*PI*(50+100*exp(-30*mod(t,0.5)))*t)*exp(-6*mod(t,0.5))"
voice="$voice+0.35*(random(0)-0.5)*2*exp(-10*mod(t+0.25,0.5))*lt(mod(t+0.25,1),0.5)"
voice="$voice+0.25*sin(2*PI*55*pow(2,floor(mod(t,4))*5/12)*t)"
voice="$voice+0.12*(2*(t*220-floor(t*220+0.5))+2*(t*277.2-floor(t*277.2+0.5))+2*(t*329.6-floor(t*329.6+0.5)))"
voice="$voice+0.15*(random(1)-0.5)"
ffmpeg -nostdin -v error -f lavfi -i "aevalsrc='$voice|$voice':d=3:s=44100" -af alimiter=limit=0.9 \
  -c:a pcm_s16le "$RB_WORK/music.wav" || rb_fail "no music"

grey() { ffmpeg -nostdin -v error -i "$1" -map 0:v -f rawvideo -pix_fmt gray -y "$2"; }

# Colour: each design colour's pixels are found by their exact luma (full range, as the grey
# conversion gives it) in a lossless render without antialiasing; their mean colour in the
# default .mp4, decoded as a player shows it, must stay that colour.
# name ; luma ; design colour ; channel that carries it
colours=("orange;135;204 128 0;all" "red;73;255 26 0;1" "blue;37;0 26 255;3")
for size in 1280x720 1920x1080; do
  w=${size%x*} h=${size#*x}
  render --overwrite --size "$size" --fps 30 --antialias 0 --quality 0 "$RB_WORK/music.wav" "$RB_WORK/exact.mkv"
  [ "$RENDER_CODE" = 0 ] || rb_fail "$size lossless: exit $RENDER_CODE"
  render --overwrite --size "$size" --fps 30 "$RB_WORK/music.wav" "$RB_WORK/default.mp4"
  [ "$RENDER_CODE" = 0 ] || rb_fail "$size: exit $RENDER_CODE"
  grey "$RB_WORK/exact.mkv" "$RB_WORK/exact.grey"
  ffmpeg -nostdin -v error -i "$RB_WORK/default.mp4" -f rawvideo -pix_fmt rgb24 -y "$RB_WORK/default.rgb"
  for c in "${colours[@]}"; do
    IFS=';' read -r name luma design main <<<"$c"
    got=$("$FRAME_STATS" colour "$w" "$h" "$luma" "$RB_WORK/exact.grey" "$RB_WORK/default.rgb")
    # Every channel within 40 of the design; for red and blue, whose dense short spikes lose
    # the most to chroma sharing, the carrying channel within 85.
    echo "$got" | awk -v d="$design" -v m="$main" '{
      split(d, want, " "); n = substr($1, 8) + 0
      if (n < 1000) exit 1
      for (c = 1; c <= 3; c++) {
        off = $(c + 1) - want[c]; if (off < 0) off = -off
        if (off > ((m == c) ? 85 : 40)) exit 1
      } }' || rb_fail "$size: $name comes out as $got (design $design)"
    echo "$size: $name $got: ok"
  done
done

# Portrait and square frames show the whole picture: no figure pixel in the outer 2 pixels.
for size in 1080x1920 1080x1080; do
  w=${size%x*} h=${size#*x}
  render --overwrite --size "$size" --fps 30 --antialias 0 --quality 0 "$RB_WORK/music.wav" "$RB_WORK/shape.mkv"
  [ "$RENDER_CODE" = 0 ] || rb_fail "$size: exit $RENDER_CODE"
  grey "$RB_WORK/shape.mkv" "$RB_WORK/shape.grey"
  touching=$("$FRAME_STATS" border "$w" "$h" 2 40 "$RB_WORK/shape.grey" | awk '$1 > 0 { n++ } END { print n + 0 }')
  [ "$touching" = 0 ] || rb_fail "$size: figures at the edge in $touching frames"
  # ...and the figures are drawn as large as the shorter side allows, not shrunk to nothing:
  # the rings start 200 of 720 units from the centre.
  lit=$("$FRAME_STATS" border "$w" "$h" $(( ${w} / 2 - 200 * w / 720 - 4 )) 40 "$RB_WORK/shape.grey" |
    awk '$1 > 0 { n++ } END { print n + 0 }')
  [ "$lit" -gt 0 ] && echo "$size: whole picture, figures at full size: ok" ||
    rb_fail "$size: the figures never reach the rings' radius"
done

# The line width grows with the frame: 720p to 2160p is three times as wide, give or take 1.
widths=()
for size in 1280x720 3840x2160; do
  w=${size%x*} h=${size#*x}
  render --overwrite --size "$size" --fps 24 --antialias 0 --quality 0 "$RB_WORK/music.wav" "$RB_WORK/width.mkv"
  [ "$RENDER_CODE" = 0 ] || rb_fail "$size: exit $RENDER_CODE"
  ffmpeg -nostdin -v error -i "$RB_WORK/width.mkv" -t 1 -f rawvideo -pix_fmt gray -y "$RB_WORK/width.grey"
  widths+=("$("$FRAME_STATS" runs "$w" "$h" 40 "$RB_WORK/width.grey")")
done
awk -v a="${widths[0]}" -v b="${widths[1]}" 'BEGIN { d = b - 3 * a; exit !(a >= 2 && d * d <= 1) }' ||
  rb_fail "lines ${widths[0]} px wide at 720p, ${widths[1]} px at 2160p"
echo "lines ${widths[0]} px at 720p, ${widths[1]} px at 2160p: ok"
