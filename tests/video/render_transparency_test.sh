#!/usr/bin/env bash
# --background transparent: .webm gets VP9 with alpha and .mov ProRes 4444, decoded with alpha
# the background's alpha is 0 and the figures' pixels are opaque in their colours, with
# antialiased edges between; Debian's chromium shows a page's colour through the WebM; the
# containers without alpha are refused, also when the settings file asks.
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/render_common.sh"
: "${FRAME_STATS:?}"
command -v convert >/dev/null || rb_fail "convert (ImageMagick) is missing"
export HOME=$RB_WORK/home XDG_CONFIG_HOME=
mkdir -p "$HOME"

voice="0.5*sin(2*PI*(50+100*exp(-30*mod(t,0.5)))*t)*exp(-6*mod(t,0.5))"
voice="$voice+0.25*sin(2*PI*110*t)+0.2*(random(0)-0.5)"
ffmpeg -nostdin -v error -f lavfi -i "aevalsrc='$voice|$voice':d=2:s=44100" \
  -c:a pcm_s16le "$RB_WORK/music.wav" || rb_fail "no music"

# The default look's colours: the rings' three bands of each ring, the pulse, the triangle.
colours=(FF1A00 008080 CC8000 001AFF FF33CC 0000FF FF00FF)
# container ; size ; decoder ; tolerance of the figures' colours ; the share of opaque and of
# edge pixels that must be within it of a figure's colour or a mix of two (per cent). VP9 is
# lossy and 4:2:0: its thin lines at 720p keep most of their colour (89 % of the opaque ones
# within 60 of a colour seen); ProRes 4444 keeps nearly all (97 % within 8 seen).
cases=("webm;1280x720;-c:v libvpx-vp9;60;80" "mov;640x360;;8;93")
for c in "${cases[@]}"; do
  IFS=';' read -r ext size decoder tolerance share <<<"$c"
  w=${size%x*} h=${size#*x}
  out=$RB_WORK/clear.$ext
  render --size "$size" --fps 24 --background transparent "$RB_WORK/music.wav" "$out"
  [ "$RENDER_CODE" = 0 ] || rb_fail "$ext: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
  got=$(probe "$out" stream=codec_name,pix_fmt | head -n2 | paste -sd,)
  case $ext in
    webm) [ "$got" = vp9,yuv420p ] && [ "$(probe "$out" stream_tags=alpha_mode | head -n1)" = 1 ] ||
      rb_fail "webm: $got, alpha_mode $(probe "$out" stream_tags=alpha_mode)" ;;
    mov) [[ $got == prores,yuva444p* ]] && [ "$(probe "$out" stream=profile | head -n1)" = 4444 ] ||
      rb_fail "mov: $got, profile $(probe "$out" stream=profile | head -n1)" ;;
  esac
  # shellcheck disable=SC2086 # the decoder's options are words
  ffmpeg -nostdin -v error $decoder -i "$out" -map 0:v -pix_fmt rgba -f rawvideo -y \
    "$RB_WORK/clear.rgba" || rb_fail "$ext: cannot decode with alpha"
  stats=$("$FRAME_STATS" alpha $w $h "$tolerance" "$RB_WORK/clear.rgba" "${colours[@]}")
  echo "$ext: $stats"
  echo "$stats" | awk -v share="$share" '{
    for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    all = v["transparent"] + v["opaque"] + v["edge"]
    if (v["transparent"] < 0.8 * all) exit 1          # around the figures: alpha 0
    if (v["opaque"] < 1000 || v["edge"] < 1000) exit 1  # the figures, and their soft edges
    if (v["matched"] * 100 < share * v["opaque"]) exit 1  # in their own colours
    if (v["edge_matched"] * 100 < share * v["edge_checked"]) exit 1  # edges too: straight alpha
  }' || rb_fail "$ext: the alpha or the colours are wrong: $stats"
  # The corner is background.
  corner=$(head -c 4 "$RB_WORK/clear.rgba" | od -An -tu1 | tr -s ' ')
  [ "$corner" = " 0 0 0 0" ] || rb_fail "$ext: corner pixel is $corner"
done

# An opaque .mov: ProRes 4444 too, its alpha all 255.
render --size 320x180 --fps 24 "$RB_WORK/music.wav" "$RB_WORK/opaque.mov"
[ "$RENDER_CODE" = 0 ] || rb_fail "opaque mov: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
ffmpeg -nostdin -v error -i "$RB_WORK/opaque.mov" -map 0:v -pix_fmt rgba -f rawvideo -y \
  "$RB_WORK/opaque.rgba" || rb_fail "opaque mov: cannot decode"
stats=$("$FRAME_STATS" alpha 320 180 8 "$RB_WORK/opaque.rgba" 000000)
case $stats in
  "transparent=0 opaque="*" edge=0 "*) ;;
  *) rb_fail "opaque mov: $stats" ;;
esac

# An opaque WebM stays as it was: no alpha.
render --size 320x180 --fps 24 "$RB_WORK/music.wav" "$RB_WORK/opaque.webm"
[ "$RENDER_CODE" = 0 ] || rb_fail "opaque webm: exit $RENDER_CODE"
[ -z "$(probe "$RB_WORK/opaque.webm" stream_tags=alpha_mode)" ] || rb_fail "an opaque webm has alpha"

# Over a page in chromium: where the video is transparent, the page's green shows; the figures
# cover it. The opaque video shows its black instead.
render --size 320x180 --fps 24 --background transparent "$RB_WORK/music.wav" "$RB_WORK/small.webm"
[ "$RENDER_CODE" = 0 ] || rb_fail "small webm: exit $RENDER_CODE"
browser=$(command -v chromium) || rb_fail "chromium is missing (scripts/install-deps.sh test)"
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
for video in small opaque; do
  cat >"$RB_WORK/$video.html" <<HTML
<!doctype html><html><body style="margin:0;background:#00ff00">
<video src="$video.webm" muted autoplay style="position:absolute;left:40px;top:30px;width:320px;height:180px"></video>
</body></html>
HTML
  mkdir "$RB_WORK/profile-$video"
  timeout 120 "$browser" --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$RB_WORK/profile-$video" \
    "${sandbox[@]}" --window-size=400,260 --virtual-time-budget=3000 \
    --screenshot="$RB_WORK/$video.png" "file://$RB_WORK/$video.html" >"$RB_WORK/chromium.log" 2>&1 ||
    rb_fail "chromium failed: $(tail -n 3 "$RB_WORK/chromium.log")"
done
pixel() { convert "$RB_WORK/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'; }
[ "$(pixel small 50 40)" = "#00FF00" ] || rb_fail "the page does not show through: $(pixel small 50 40)"
[ "$(pixel opaque 50 40)" = "#000000" ] || rb_fail "the opaque video shows $(pixel opaque 50 40), not black"
figures=$(convert "$RB_WORK/small.png" -crop 320x180+40+30 -format %c histogram:info:- |
  awk '$3 != "#00FF00" { n += $1 + 0 } END { print n + 0 }')
[ "$figures" -gt 50 ] || rb_fail "chromium shows no figures over the page ($figures pixels)"
echo "chromium: the page shows through, $figures figure pixels over it: ok"

# No alpha channel in .mp4 and .mkv: refused before anything, from the command line or the file.
for ext in mp4 mkv; do
  render --background transparent "$RB_WORK/music.wav" "$RB_WORK/refused.$ext"
  [ "$RENDER_CODE" = 2 ] || rb_fail "$ext: exit $RENDER_CODE, not 2"
  grep -q "needs .webm (VP9 with alpha) or .mov (ProRes 4444): .*has no alpha channel" "$RB_WORK/stderr" ||
    rb_fail "$ext: $(cat "$RB_WORK/stderr")"
done
printf '[video]\nbackground=transparent\n' >"$RB_WORK/clear.conf"
render --config "$RB_WORK/clear.conf" "$RB_WORK/music.wav" "$RB_WORK/refused.mp4"
[ "$RENDER_CODE" = 2 ] &&
  grep -q "^ringbeat-render: $RB_WORK/clear.conf:2: \[video\] background=transparent needs .*has no alpha channel" "$RB_WORK/stderr" &&
  ! grep -q -- "--background" "$RB_WORK/stderr" ||
  rb_fail "the file's transparent background with mp4: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
[ ! -e "$RB_WORK/refused.mp4" ] || rb_fail "a refused render left a file"
render --config "$RB_WORK/clear.conf" --size 320x180 --fps 24 "$RB_WORK/music.wav" "$RB_WORK/file.webm"
[ "$RENDER_CODE" = 0 ] && [ "$(probe "$RB_WORK/file.webm" stream_tags=alpha_mode | head -n1)" = 1 ] ||
  rb_fail "the file's transparent background is not used"
echo "containers without alpha refused: ok"
