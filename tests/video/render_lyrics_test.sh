#!/usr/bin/env bash
# Lyrics: each line's pixels in exactly its own frames, clear of the figures, at each frame
# shape and on both drawing paths; words lit one by one; CJK and Arabic drawn with real glyphs
# (not the boxes drawn where a font is missing); the same lines read back as the file's
# subtitle stream; a clip whose frames and audio are the whole render's.
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/render_common.sh"
: "${FRAME_STATS:?}" "${SIGNAL_MATCH:?}"

# Loud low-passed noise with a beat (2 s): long spectrum lines to keep clear of.
"$SIGNAL_MATCH" generate "$RB_WORK/noise.wav" 2 >/dev/null || rb_fail "no test signal"
ffmpeg -nostdin -v error -i "$RB_WORK/noise.wav" -af "volume=1.8,alimiter=limit=0.95" \
  -y "$RB_WORK/song.flac" || rb_fail "no song"

failures=0
grey() { ffmpeg -nostdin -v error -i "$1" -map 0:v -f rawvideo -pix_fmt gray -y "$2"; }
FPS=25

# Stamps on frames and between them (0.90 s is frame 22.5: first shown at 23), a closing empty
# stamp, lines of clearly different widths.
STAMPS_MS=(200 520 900 1100 1500)
cat >"$RB_WORK/song.lrc" <<'EOF'
[00:00.20]Ta
[00:00.52]Lyric line two, longer
[00:00.90]Mid one
[00:01.10]A third line, the longest one of them all
[00:01.50]
EOF

# check_frames BANDS: every frame shows the line due then, in the top band (the current line)
# and the one after it in the second band (the next), the same pixels in each of its frames and
# no others; no band meets the box of the figures' pixels in that frame.
check_frames() {
  awk -v fps="$FPS" -v stamps="${STAMPS_MS[*]}" '
    function ceil_div(a, b) { return int((a + b - 1) / b) }
    BEGIN {
      n = split(stamps, ms, " ") - 1  # lines; the last stamp only closes
      for (i = 1; i <= n + 1; i++) first[i] = ceil_div(ms[i] * fps, 1000)
    }
    { k = NR - 1; split($0, parts, "|"); seen[k] = parts[1]; figs[k] = parts[2] }
    END {
      for (k = 0; k < NR; k++) {
        due[k] = 0
        for (i = 1; i <= n; i++) if (k >= first[i] && k < first[i + 1]) due[k] = i
      }
      # Each line learns its look from the middle of its span.
      for (i = 1; i <= n; i++) {
        mid = int((first[i] + first[i + 1] - 1) / 2)
        nb = split(seen[mid], b, ";")
        split(b[1], top, " "); cur[i] = top[3] " " top[4] " " top[1] " " top[2]
        if (nb > 1) { split(b[2], lo, " "); nxt[i + 1] = lo[3] " " lo[4] " " lo[1] " " lo[2] }
      }
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) {
        split(cur[i], a, " "); split(cur[j], o, " ")
        d = (a[2] - a[1]) - (o[2] - o[1]); if (d < 0) d = -d
        if (d < 8) { print "lines " i " and " j " are too alike to tell apart: " cur[i] " / " cur[j]; bad++ }
      }
      for (k = 0; k < NR; k++) {
        i = due[k]
        if (i == 0) { if (seen[k] != "none") { print "frame " k ": no line due, drawn: " seen[k]; bad++ }; continue }
        nb = split(seen[k], b, ";")
        want = i < n ? 2 : 1
        if (nb != want) { print "frame " k " (line " i "): " nb " bands, not " want ": " seen[k]; bad++; continue }
        for (j = 1; j <= nb; j++) {
          split(b[j], f, " ")
          if (f[6] != 0) { print "frame " k ": " f[6] " figure pixels under the lyrics"; bad++ }
          if (split(figs[k], fb, " ") == 4 && f[1] <= fb[2] && fb[1] <= f[2] && f[3] <= fb[4] && fb[3] <= f[4]) {
            print "frame " k ": band " j " (" b[j] ") meets the figures\047 box " figs[k]; bad++
          }
          got = f[3] " " f[4] " " f[1] " " f[2]
          at = j == 1 ? cur[i] : nxt[i + 1]
          split(got, g, " "); split(at, e, " ")
          for (q = 1; q <= 4; q++) {
            d = g[q] - e[q]; if (d < 0) d = -d
            if (d > 2) { print "frame " k ": band " j " at " got ", line " (j == 1 ? i : i + 1) " is at " at; bad++; break }
          }
        }
      }
      exit bad > 0
    }' "$1"
}

# size ; extra options: 720p and 1080p landscape, vertical, square on the CPU; GL's lines too.
# A title in both renders of a row: the lines keep clear of it as of the figures.
cases=("1280x720;" "1920x1080;" "1080x1920;" "1080x1080;--title=Ringsång—Artist"
  "640x360;--line-width=1 --antialias=0")
for c in "${cases[@]}"; do
  IFS=';' read -r size extra <<<"$c"
  errors=()
  w=${size%x*} h=${size#*x}
  # shellcheck disable=SC2086
  render --overwrite --size "$size" --fps "$FPS" --quality 0 --duration 1.6 $extra \
    "$RB_WORK/song.flac" "$RB_WORK/plain.mkv" && [ "$RENDER_CODE" = 0 ] || errors+=("plain: exit $RENDER_CODE")
  # shellcheck disable=SC2086
  render --overwrite --size "$size" --fps "$FPS" --quality 0 --duration 1.6 $extra \
    --lyrics "$RB_WORK/song.lrc" "$RB_WORK/song.flac" "$RB_WORK/lyrics.mkv"
  [ "$RENDER_CODE" = 0 ] || errors+=("lyrics: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")")
  figures=()
  if [[ $extra == *--title* ]]; then
    # The title is in both renders, so only the lines differ; the figures' box is their own.
    render --overwrite --size "$size" --fps "$FPS" --quality 0 --duration 1.6 \
      "$RB_WORK/song.flac" "$RB_WORK/figures.mkv"
    grey "$RB_WORK/figures.mkv" "$RB_WORK/figures.grey"
    figures=("$RB_WORK/figures.grey")
  fi
  if [ ${#errors[@]} -eq 0 ]; then
    grey "$RB_WORK/plain.mkv" "$RB_WORK/plain.grey"
    grey "$RB_WORK/lyrics.mkv" "$RB_WORK/lyrics.grey"
    "$FRAME_STATS" bands "$w" "$h" 8 "$RB_WORK/plain.grey" "$RB_WORK/lyrics.grey" "${figures[@]}" \
      >"$RB_WORK/bands" || errors+=("no bands measured")
    [ "$(wc -l <"$RB_WORK/bands")" = 40 ] || errors+=("$(wc -l <"$RB_WORK/bands") frames, not 40")
    why=$(check_frames "$RB_WORK/bands") || errors+=("$(echo "$why" | head -n 4 | paste -sd' ')")
  fi
  rb_case_report "$size${extra:+ $extra}: each line in its own frames only, clear of the figures"
  rm -f "$RB_WORK"/*.grey
done

# A transparent background: the lines are opaque in the alpha channel in their frames only.
errors=()
printf '[00:00.40]Over anything\n[00:00.80]\n' >"$RB_WORK/alpha.lrc"
alpha_plane() {  # OUT ALPHA [OPTION...]: a transparent render's alpha, decoded as rgb24
  local out=$1 alpha=$2
  shift 2
  render --overwrite --size 320x180 --fps "$FPS" --duration 1.2 --background transparent "$@" \
    "$RB_WORK/song.flac" "$out"
  [ "$RENDER_CODE" = 0 ] || errors+=("$out: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")")
  ffmpeg -nostdin -v error -c:v libvpx-vp9 -i "$out" -map 0:v -vf alphaextract -pix_fmt rgb24 \
    -f rawvideo -y "$alpha"
}
alpha_plane "$RB_WORK/sung.webm" "$RB_WORK/sung.alpha" --lyrics "$RB_WORK/alpha.lrc"
# The mean alpha of the lines' band under the figures (VP9 is lossy: the figures' alpha differs
# a little between any two encodings, so only the band is read).
"$FRAME_STATS" mean 320 180 40 146 240 30 "$RB_WORK/sung.alpha" |
  awk '{ printf "%s", ($1 > 2 ? "L" : "-") }' >"$RB_WORK/alpha.frames"
# 0.40 s: frame 10; 0.80 s: frame 20; 30 frames in all.
want="----------LLLLLLLLLL----------"
[ "$(cat "$RB_WORK/alpha.frames")" = "$want" ] ||
  errors+=("the lines in the alpha channel: $(cat "$RB_WORK/alpha.frames"), not $want")
rb_case_report "transparent .webm: the lines opaque in their frames only"

# Words lit one by one: the current line's light grows at each word's frame (0.50 s: frame
# 13 and 0.70 s, 17.5: frame 18), and stays the same between.
errors=()
printf '[00:00.20]<00:00.20>Sing <00:00.50>these <00:00.70>words\n[00:01.20]\n' >"$RB_WORK/words.lrc"
render --overwrite --size 640x360 --fps "$FPS" --quality 0 --duration 1.2 --lyrics "$RB_WORK/words.lrc" \
  "$RB_WORK/song.flac" "$RB_WORK/words.mkv"
[ "$RENDER_CODE" = 0 ] || errors+=("exit $RENDER_CODE: $(cat "$RB_WORK/stderr")")
ffmpeg -nostdin -v error -i "$RB_WORK/words.mkv" -map 0:v -f rawvideo -pix_fmt rgb24 -y "$RB_WORK/words.rgb"
"$FRAME_STATS" mean 640 360 100 300 440 40 "$RB_WORK/words.rgb" >"$RB_WORK/light"
steps=$(awk 'NR > 8 && NR <= 27 { k = NR - 1; if (NR > 9 && $1 > last + 2) printf "%d ", k; last = $1 }' "$RB_WORK/light")
[ "$steps" = "13 18 " ] || errors+=("the words lit at frames '$steps', not '13 18 '")
rb_case_report "word stamps: each word lit from its own frame"

# Any script: CJK and Arabic drawn with their glyphs, which differ from the boxes drawn where
# no font has them (fontconfig narrowed to DejaVu, which has no CJK, or to Noto CJK, which has
# no Arabic); no warning with the fonts a desktop has, a warning naming the line without them.
printf '[00:00.20]春の歌を\n[00:00.60]مرحبا بالعالم\n[00:01.00]\n' >"$RB_WORK/scripts.lrc"
fontconfig_with() {
  mkdir -p "$RB_WORK/fc-cache"
  printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig><dir>%s</dir><cachedir>%s</cachedir></fontconfig>\n' \
    "$1" "$RB_WORK/fc-cache" >"$RB_WORK/$2.conf"
}
fontconfig_with /usr/share/fonts/truetype/dejavu no-cjk
fontconfig_with /usr/share/fonts/opentype/noto no-arabic
scripts_render() {  # NAME [VAR=VALUE]: a render of the two lines, its grey frames in NAME.grey
  env ${2:+"$2"} "$RENDER_BIN" --overwrite --size 640x360 --fps "$FPS" --quality 0 --duration 1.0 \
    --lyrics "$RB_WORK/scripts.lrc" "$RB_WORK/song.flac" "$RB_WORK/$1.mkv" </dev/null \
    >/dev/null 2>"$RB_WORK/$1.stderr" || return 1
  grey "$RB_WORK/$1.mkv" "$RB_WORK/$1.grey"
}
errors=()
scripts_render fonts || errors+=("the render with every font failed: $(cat "$RB_WORK/fonts.stderr")")
! grep -q warning "$RB_WORK/fonts.stderr" || errors+=("a warning with the fonts installed: $(cat "$RB_WORK/fonts.stderr")")
# frame ; the line ; the fonts that lack it
for row in "10;春の歌を;no-cjk" "20;مرحبا بالعالم;no-arabic"; do
  IFS=';' read -r frame text fonts <<<"$row"
  scripts_render "$fonts" "FONTCONFIG_FILE=$RB_WORK/$fonts.conf" || errors+=("$fonts: the render failed")
  grep -q "warning: .*'$text'" "$RB_WORK/$fonts.stderr" || errors+=("$fonts: no warning for '$text': $(cat "$RB_WORK/$fonts.stderr")")
  # The frames differ exactly in the line's band: glyphs there, boxes here.
  "$FRAME_STATS" bands 640 360 8 "$RB_WORK/$fonts.grey" "$RB_WORK/fonts.grey" | sed -n "$((frame + 1))p" >"$RB_WORK/diff"
  changed=$(awk -F'[ ;|]' '{ print $5 + 0 }' "$RB_WORK/diff")
  [ "${changed:-0}" -ge 150 ] || errors+=("'$text' at frame $frame: only ${changed:-0} pixels differ from its missing-glyph boxes")
done
rb_case_report "CJK and Arabic: real glyphs, not boxes; a warning when no font has them"

# The subtitle stream: the lines with their times, in each container's own format; a clip's
# in the clip's time, cut to it.
printf '[00:00.20]First line\n[00:00.60]Second, «ünïcode» 春\n[00:01.50]\n' >"$RB_WORK/subs.lrc"
# container ; codec ; options ; the cues: start and length in seconds (ffprobe), text
cues="0.200000 0.400000 First line|0.600000 0.900000 Second, «ünïcode» 春"
subtitle_cases=(
  "mp4;mov_text;;$cues"
  "mkv;subrip;;$cues"
  "webm;webvtt;;$cues"
  "mov;mov_text;;$cues"
  "mkv;subrip;--start 0.4 --duration 0.8;0.000000 0.200000 First line|0.200000 0.600000 Second, «ünïcode» 春"
)
for c in "${subtitle_cases[@]}"; do
  IFS=';' read -r ext codec extra want <<<"$c"
  errors=()
  # shellcheck disable=SC2086
  render --overwrite --size 160x90 --fps "$FPS" $extra --lyrics "$RB_WORK/subs.lrc" \
    "$RB_WORK/song.flac" "$RB_WORK/subs.$ext"
  [ "$RENDER_CODE" = 0 ] || errors+=("exit $RENDER_CODE: $(cat "$RB_WORK/stderr")")
  got_codec=$(probe "$RB_WORK/subs.$ext" stream=codec_name | sed -n 3p)
  [ "$got_codec" = "$codec" ] || errors+=("the third stream is '$got_codec', not $codec")
  # The times as stored (ffmpeg's own conversion would move them by Opus's start in .webm),
  # without mov_text's empty samples (a length of 0: two bytes) that clear the screen between.
  ffprobe -v error -select_streams s -show_entries packet=pts_time,duration_time,size -of csv=p=0 \
    "$RB_WORK/subs.$ext" | awk -F, '$3 > 2 { print $1, $2 }' >"$RB_WORK/times"
  ffmpeg -nostdin -v error -i "$RB_WORK/subs.$ext" -map 0:s -f srt - |
    awk 'BEGIN { RS = ""; FS = "\n" } { print $3 }' >"$RB_WORK/texts"
  got=$(paste -d' ' "$RB_WORK/times" "$RB_WORK/texts" | paste -sd'|')
  [ "$got" = "$want" ] || errors+=("the cues read back: '$got', not '$want'")
  rb_case_report ".$ext${extra:+ $extra}: the lines as $codec subtitles"
done
errors=()
render --overwrite --size 160x90 --fps "$FPS" "$RB_WORK/song.flac" "$RB_WORK/none.mp4"
[ "$(probe "$RB_WORK/none.mp4" stream=codec_type | paste -sd' ')" = "video audio" ] ||
  errors+=("streams without --lyrics: $(probe "$RB_WORK/none.mp4" stream=codec_type | paste -sd' ')")
rb_case_report "no --lyrics: no subtitle stream"

# A clip: each of its frames is the whole render's frame of the same time (the figures warmed
# up before it), its audio the same samples.
errors=()
render --overwrite --size 320x180 --fps "$FPS" --quality 0 "$RB_WORK/song.flac" "$RB_WORK/whole.mkv"
render --overwrite --size 320x180 --fps "$FPS" --quality 0 --start 1.01 --duration 0:00.6 \
  "$RB_WORK/song.flac" "$RB_WORK/clip.mkv"
[ "$RENDER_CODE" = 0 ] || errors+=("exit $RENDER_CODE: $(cat "$RB_WORK/stderr")")
md5s() { ffmpeg -nostdin -v error -i "$1" -map 0:v -f framemd5 - | awk -F', *' '!/^#/ { print $6 }'; }
# 1.01 s is frame 25.25: the clip starts at frame 26 and holds 15 frames (26..40).
md5s "$RB_WORK/whole.mkv" | sed -n 27,41p >"$RB_WORK/whole.md5"
md5s "$RB_WORK/clip.mkv" >"$RB_WORK/clip.md5"
[ "$(wc -l <"$RB_WORK/clip.md5")" = 15 ] || errors+=("$(wc -l <"$RB_WORK/clip.md5") frames in the clip, not 15")
cmp -s "$RB_WORK/whole.md5" "$RB_WORK/clip.md5" || errors+=("the clip's frames are not the whole render's frames 26..40")
# The audio from frame 26's time (26 / 25 s: sample 45864 at 44.1 kHz, mono) to frame 41's.
ffmpeg -nostdin -v error -i "$RB_WORK/whole.mkv" -map 0:a -f s32le -y "$RB_WORK/all.pcm"
tail -c +$((45864 * 4 + 1)) "$RB_WORK/all.pcm" | head -c $(((72324 - 45864) * 4)) >"$RB_WORK/whole.pcm"
ffmpeg -nostdin -v error -i "$RB_WORK/clip.mkv" -map 0:a -f s32le - >"$RB_WORK/clip.pcm"
cmp -s "$RB_WORK/whole.pcm" "$RB_WORK/clip.pcm" ||
  errors+=("the clip's audio ($(wc -c <"$RB_WORK/clip.pcm") bytes) is not the track's from frame 26 to 41 ($(wc -c <"$RB_WORK/whole.pcm") bytes)")
render --overwrite --size 320x180 --fps "$FPS" --start 2.0 "$RB_WORK/song.flac" "$RB_WORK/late.mkv"
[ "$RENDER_CODE" = 2 ] && grep -q "at or past the end" "$RB_WORK/stderr" && [ ! -e "$RB_WORK/late.mkv" ] ||
  errors+=("--start at the end: exit $RENDER_CODE, '$(cat "$RB_WORK/stderr")'")
rb_case_report "--start/--duration: the whole render's frames and audio"

# A batch: one file's lines over every track would be wrong on all but one.
errors=()
render --lyrics "$RB_WORK/song.lrc" --output-dir "$RB_WORK/out" "$RB_WORK/song.flac"
[ "$RENDER_CODE" = 2 ] && grep -q "a batch cannot take it" "$RB_WORK/stderr" ||
  errors+=("exit $RENDER_CODE: $(cat "$RB_WORK/stderr")")
rb_case_report "a batch refuses --lyrics"

[ "$failures" = 0 ] || rb_fail "$failures case(s) failed"
