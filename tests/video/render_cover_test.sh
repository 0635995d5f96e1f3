#!/usr/bin/env bash
# The cover in the ring's middle from the track's own picture: read from each container's way
# of carrying one (ID3 APIC in .mp3, a FLAC picture block, MP4 covr, Vorbis
# METADATA_BLOCK_PICTURE in .ogg), drawn as the same image given with --cover IMAGE, said on
# stderr; a track without one warns and draws no cover; the settings key and the option.
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/render_common.sh"

export HOME=$RB_WORK/home XDG_CONFIG_HOME=
mkdir -p "$HOME"
cd "$RB_WORK" || rb_fail "no scratch folder"

ffmpeg -nostdin -v error -f lavfi -i "color=c=0x20C040:s=64x64" -frames:v 1 -y green.png &&
  ffmpeg -nostdin -v error -f lavfi -i "color=c=0xE08020:s=80x60" -frames:v 1 -y orange.jpg &&
  ffmpeg -nostdin -v error -f lavfi -i "sine=f=220:d=1" -af "volume=0.5" -ac 2 -y tone.wav ||
  rb_fail "no picture or tone"
attach() {  # attach PICTURE OUT: the tone with PICTURE as its attached front cover
  ffmpeg -nostdin -v error -i tone.wav -i "$1" -map 0:a -map 1:v -c:v copy \
    -disposition:v attached_pic -metadata:s:v comment="Cover (front)" -y "$2"
}
attach orange.jpg tone.mp3 && attach green.png tone.flac && attach green.png tone.m4a ||
  rb_fail "no tagged tracks"
# Vorbis comments carry a FLAC picture block, base64-encoded.
block=$(python3 -c '
import base64, struct, sys
data = open("green.png", "rb").read()
mime = b"image/png"
sys.stdout.write(base64.b64encode(struct.pack(">II", 3, len(mime)) + mime + struct.pack(">IIIIII", 0, 64, 64, 24, 0, len(data)) + data).decode())')
ffmpeg -nostdin -v error -i tone.wav -c:a libvorbis -metadata METADATA_BLOCK_PICTURE="$block" -y tone.ogg ||
  rb_fail "no Ogg Vorbis track"

conf() { printf '%s\n' "$@" >"$RB_WORK/c.conf"; echo "$RB_WORK/c.conf"; }
# sum NAME [OPTION...] TRACK: the frames' checksum of a small lossless render.
sum() {
  local name=$1
  shift
  render --overwrite --size 320x180 --fps 24 --antialias 0 --quality 0 "$@" "$name.mkv"
  [ "$RENDER_CODE" = 0 ] || rb_fail "$name: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
  ffmpeg -nostdin -v error -i "$name.mkv" -map 0:v -f framemd5 - | grep -v '^#' | md5sum | cut -d' ' -f1
}
# centre NAME TRACK COVER: the mean colour of the frame's middle, the cover alone (no figures).
centre() {
  render --overwrite --size 320x180 --fps 24 --config "$(conf "[figures]" rings=false pulse=false \
    triangle=false)" --cover "$3" "$2" "$1.mkv"
  [ "$RENDER_CODE" = 0 ] || rb_fail "$1 alone: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
  ffmpeg -nostdin -v error -i "$1.mkv" -frames:v 1 -f rawvideo -pix_fmt rgb24 -y "$1.rgb"
  "${FRAME_STATS:?}" mean 320 180 152 82 16 16 "$1.rgb"
}
near() {  # near "R G B" "R G B": every channel within 12
  awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, " "); split(b, y, " ")
    for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < -12 || d > 12) exit 1 } }'
}

# track ; its picture ; the picture's colour ; its type
rows=("tone.mp3;orange.jpg;224 128 32;image/jpeg" "tone.flac;green.png;32 192 64;image/png"
  "tone.m4a;green.png;32 192 64;image/png" "tone.ogg;green.png;32 192 64;image/png")
for row in "${rows[@]}"; do
  IFS=';' read -r track picture colour type <<<"$row"
  embedded=$(sum embedded --no-config --cover embedded "$track")
  grep -qxF "ringbeat-render: the cover: the picture embedded in '$track' ($type, $(stat -c %s "$picture") bytes)" \
    stderr || rb_fail "$track: the cover used is not said: $(cat stderr)"
  [ "$embedded" = "$(sum given --no-config --cover "$picture" "$track")" ] ||
    rb_fail "$track: its embedded picture is not drawn as --cover $picture"
  [ "$embedded" != "$(sum plain --no-config "$track")" ] || rb_fail "$track: --cover embedded draws no cover"
  got=$(centre "alone-${track#*.}" "$track" embedded)
  near "$got" "$colour" || rb_fail "$track: the middle is $got, not the picture's $colour"
  echo "$track: its $type picture in the middle: ok"
done

# A track without a picture: a warning and the frames of no cover.
none=$(sum none --no-config --cover embedded tone.wav)
grep -qxF "ringbeat-render: warning: 'tone.wav' has no embedded picture: no cover drawn" stderr ||
  rb_fail "no warning for a track without a picture: $(cat stderr)"
[ "$none" = "$(sum wav --no-config tone.wav)" ] || rb_fail "a track without a picture draws something"
echo "a track without a picture: a warning, no cover: ok"

# [video] cover as --cover, which wins over it; none draws none.
flac=$(sum embedded --no-config --cover embedded tone.flac)
[ "$(sum key --config "$(conf "[video]" "cover=embedded")" tone.flac)" = "$flac" ] ||
  rb_fail "[video] cover=embedded is not --cover embedded"
[ "$(sum over --config "$(conf "[video]" "cover=embedded")" --cover none tone.flac)" = \
  "$(sum plain --no-config tone.flac)" ] || rb_fail "--cover none does not win over the file"
mkdir -p conf.d && cp green.png conf.d/ && printf '[video]\ncover=green.png\n' >conf.d/c.conf
[ "$(sum beside --config conf.d/c.conf tone.flac)" = "$(sum given --no-config --cover green.png tone.flac)" ] ||
  rb_fail "[video] cover's image is not found beside the file"
render --config "$(conf "[video]" "cover=embedded" "background=transparent")" tone.flac t.webm
[ "$RENDER_CODE" = 2 ] &&
  grep -qxF "ringbeat-render: $RB_WORK/c.conf:2: [video] cover needs an opaque background, not a transparent one" stderr ||
  rb_fail "a cover over a transparent background: exit $RENDER_CODE: $(cat stderr)"
echo "[video] cover and --cover: ok"
