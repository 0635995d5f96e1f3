#!/usr/bin/env bash
# The settings file in ringbeat-render: the printed default draws today's frames bit for bit,
# each colour key changes its own figure and no other, the themes all render and differ, the
# command line wins over the file, and a wrong file is refused before anything is opened.
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/render_common.sh"
: "${RINGBEAT_BIN:?}"

# A kick, a low line and a noise bed: sound in every band, so every band's lines show.
voice="0.5*sin(2*PI*(50+100*exp(-30*mod(t,0.5)))*t)*exp(-6*mod(t,0.5))"
voice="$voice+0.25*sin(2*PI*110*t)+0.2*(random(0)-0.5)"
ffmpeg -nostdin -v error -f lavfi -i "aevalsrc='$voice|$voice':d=1.5:s=44100" \
  -c:a pcm_s16le "$RB_WORK/music.wav" || rb_fail "no music"

# A home with no settings file, so only what a test names is read.
export HOME=$RB_WORK/home XDG_CONFIG_HOME=
mkdir -p "$HOME"

# frames NAME [OPTION...]: renders the track losslessly without antialiasing and prints the
# decoded frames' checksum.
frames() {
  local name=$1
  shift
  render --overwrite --size 320x180 --fps 24 --antialias 0 --quality 0 "$@" \
    "$RB_WORK/music.wav" "$RB_WORK/$name.mkv"
  [ "$RENDER_CODE" = 0 ] || rb_fail "$name: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
  ffmpeg -nostdin -v error -i "$RB_WORK/$name.mkv" -map 0:v -f framemd5 - | grep -v '^#' | md5sum |
    cut -d' ' -f1
}

# conf NAME LINE...: a settings file of those lines.
conf() {
  local name=$1
  shift
  printf '%s\n' "$@" >"$RB_WORK/$name.conf"
  echo "$RB_WORK/$name.conf"
}

# The printed file, as it is and with every key set to the value it shows, is today's picture.
"$RINGBEAT_BIN" --print-config >"$RB_WORK/printed.conf" || rb_fail "--print-config failed"
sed -E 's/^#([a-z0-9-]+=)/\1/' "$RB_WORK/printed.conf" | grep -v '^background=/path' \
  >"$RB_WORK/every-key.conf"
grep -q '^ring1-low=#FF1A00$' "$RB_WORK/every-key.conf" || rb_fail "the printed file has no ring1-low"
today=$(frames today --no-config)
[ "$(frames printed --config "$RB_WORK/printed.conf")" = "$today" ] ||
  rb_fail "the printed settings file draws other frames"
[ "$(frames every-key --config "$RB_WORK/every-key.conf")" = "$today" ] ||
  rb_fail "the printed settings file with every key set draws other frames"
echo "the printed settings give today's frames: ok"

# The default file is read from XDG_CONFIG_HOME (or ~/.config); --no-config skips it and
# --theme wins over it.
mono=$(frames mono --theme mono)
[ "$mono" != "$today" ] || rb_fail "--theme mono draws today's frames"
mkdir -p "$RB_WORK/xdg/ringbeat"
printf '[look]\ntheme=mono\n' >"$RB_WORK/xdg/ringbeat/ringbeat.conf"
[ "$(XDG_CONFIG_HOME=$RB_WORK/xdg frames xdg)" = "$mono" ] || rb_fail "\$XDG_CONFIG_HOME's file is not read"
mkdir -p "$HOME/.config"
cp -r "$RB_WORK/xdg/ringbeat" "$HOME/.config/"
[ "$(frames home)" = "$mono" ] || rb_fail "~/.config's file is not read"
[ "$(frames skipped --no-config)" = "$today" ] || rb_fail "--no-config still reads the file"
[ "$(frames over --theme classic)" = "$today" ] || rb_fail "--theme does not win over the file"
rm -r "$HOME/.config"
echo "the default file, --no-config and --theme: ok"

# Every theme renders; no two draw the same frames; classic is today's.
declare -A seen
while IFS=$'\t' read -r theme _; do
  sum=$(frames "theme-$theme" --theme "$theme")
  [ -z "${seen[$sum]:-}" ] || rb_fail "themes $theme and ${seen[$sum]} draw the same frames"
  seen[$sum]=$theme
done < <("$RINGBEAT_BIN" --themes)
[ "${#seen[@]}" -ge 5 ] || rb_fail "only ${#seen[@]} themes"
[ "${seen[$today]:-}" = classic ] || rb_fail "classic does not draw today's frames"
echo "${#seen[@]} themes, all different: ok"

# Each colour key changes its figure's pixels and no other's: drawn alone, its figure's frames
# change; with that figure off, nothing changes.
declare -A only without
for figure in rings pulse triangle; do
  lines=("[figures]")
  others=("[figures]" "$figure=false")
  for other in rings pulse triangle; do
    [ "$other" = "$figure" ] || lines+=("$other=false")
  done
  only[$figure]=$(frames "only-$figure" --config "$(conf "only-$figure" "${lines[@]}")")
  without[$figure]=$(frames "without-$figure" --config "$(conf "without-$figure" "${others[@]}")")
  [ "${only[$figure]}" != "${without[$figure]}" ] || rb_fail "$figure=false changes nothing"
done
# --figure NAME=BOOL is the key, over the file's.
[ "$(frames figure-option --figure rings=false --figure triangle=false)" = "${only[pulse]}" ] &&
  [ "$(frames figure-over --config "$RB_WORK/without-pulse.conf" --figure pulse=true \
    --figure rings=false --figure triangle=false)" = "${only[pulse]}" ] ||
  rb_fail "--figure is not [figures], or does not win over the file"
# key ; its figure
keys=("ring1-low;rings" "ring1-middle;rings" "ring1-high;rings" "ring2-low;rings"
  "ring2-middle;rings" "ring2-high;rings" "pulse;pulse" "triangle-base;triangle"
  "triangle-sides;triangle")
for k in "${keys[@]}"; do
  IFS=';' read -r key figure <<<"$k"
  alone=("[figures]")
  for other in rings pulse triangle; do
    [ "$other" = "$figure" ] || alone+=("$other=false")
  done
  got=$(frames "$key-alone" --config "$(conf "$key-alone" "${alone[@]}" "[colours]" "$key=#FFFFFF")")
  [ "$got" != "${only[$figure]}" ] || rb_fail "$key changes no pixel of the $figure"
  got=$(frames "$key-without" --config "$(conf "$key-without" "[figures]" "$figure=false" \
    "[colours]" "$key=#FFFFFF")")
  [ "$got" = "${without[$figure]}" ] || rb_fail "$key changes pixels beside the $figure"
done
blank=$(frames blank --config "$(conf blank "[figures]" rings=false pulse=false triangle=false)")
[ "$(frames grey --config "$(conf grey "[figures]" rings=false pulse=false triangle=false \
  "[colours]" "background=#808080")")" != "$blank" ] || rb_fail "background changes nothing"
# The title's colours change nothing without a title.
[ "$(frames title-colour --config "$(conf title-colour "[colours]" "title=#FF0000" \
  "title-outline=#00FF00")")" = "$today" ] || rb_fail "the title's colours change frames without a title"
# --colour NAME=#RRGGBB is the key, over the file's; the last given counts.
white_pulse=$(frames pulse-alone --config "$RB_WORK/pulse-alone.conf")
[ "$(frames pulse-option --colour pulse=#00FF00 --colour pulse=#FFFFFF --config "$(conf pulse-green \
  "[figures]" rings=false triangle=false "[colours]" "pulse=#00FF00")")" = "$white_pulse" ] ||
  rb_fail "--colour pulse= is not [colours] pulse, or does not win over the file"
echo "each colour key changes its own figure only, --colour as the key: ok"

# The video keys: line-width as --line-width, which wins over it.
wide=$(frames wide --line-width 3)
[ "$wide" != "$today" ] || rb_fail "--line-width 3 draws today's frames"
widthconf=$(conf width "[video]" "line-width=3")
[ "$(frames width-file --config "$widthconf")" = "$wide" ] || rb_fail "[video] line-width is not --line-width"
[ "$(frames width-over --config "$widthconf" --line-width 4)" = "$today" ] ||
  rb_fail "--line-width does not win over the file"
echo "[video] line-width: ok"

# [look] scale as --scale, which wins over it; the figures grow and nothing else does (with every
# figure off, the frames stay blank).
big=$(frames big --scale 0.9)
[ "$big" != "$today" ] || rb_fail "--scale 0.9 draws today's frames"
[ "$(frames design-size --scale 0)" = "$today" ] || rb_fail "--scale 0 is not the design's size"
scaleconf=$(conf scale "[look]" "scale=0.9")
[ "$(frames scale-file --config "$scaleconf")" = "$big" ] || rb_fail "[look] scale is not --scale"
[ "$(frames scale-over --config "$scaleconf" --scale 0)" = "$today" ] ||
  rb_fail "--scale does not win over the file"
[ "$(frames blank-big --scale 0.9 --config "$(conf blank-big "[figures]" rings=false pulse=false \
  triangle=false)")" = "$blank" ] || rb_fail "--scale changes a frame with no figure"
render --scale 0.99 "$RB_WORK/music.wav" "$RB_WORK/bad.mkv"
[ "$RENDER_CODE" = 2 ] && grep -q "^ringbeat-render: --scale takes a fraction" "$RB_WORK/stderr" ||
  rb_fail "--scale 0.99: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
echo "[look] scale and --scale: ok"

# [look] gradient as --gradient: it recolours the rings and nothing else; the tips only with a
# gradient along the lines.
along=$(frames along --gradient along)
[ "$along" != "$today" ] || rb_fail "--gradient along draws today's frames"
[ "$(frames along-file --config "$(conf along "[look]" "gradient=along")")" = "$along" ] ||
  rb_fail "[look] gradient is not --gradient"
[ "$(frames across --gradient across)" != "$today" ] || rb_fail "--gradient across draws today's frames"
[ "$(frames tips-none --config "$(conf tips-none "[colours]" "ring1-tip=#00FF00")")" = "$today" ] ||
  rb_fail "ring1-tip changes frames without a gradient"
[ "$(frames tips-along --gradient along --config "$(conf tips-along "[colours]" "ring1-tip=#00FF00")")" != "$along" ] ||
  rb_fail "ring1-tip changes nothing with --gradient along"
[ "$(frames grad-norings --gradient both --config "$RB_WORK/without-rings.conf")" = "${without[rings]}" ] ||
  rb_fail "--gradient changes a frame without the rings"
echo "[look] gradient and --gradient: ok"

# [look] glow lights the figures' surroundings and nothing else; its radius only with a glow.
# Drawn on the CPU (lines wider than a pixel: 8 at 720p is 2 here).
plain8=$(frames plain8 --line-width 8)
glow=$(frames glow --line-width 8 --config "$(conf glow "[look]" "glow=1")")
[ "$glow" != "$plain8" ] || rb_fail "[look] glow draws the frames without it"
[ "$(frames glow-wide --line-width 8 --config "$(conf glow-wide "[look]" "glow=1" "glow-radius=30")")" != "$glow" ] ||
  rb_fail "[look] glow-radius changes nothing"
[ "$(frames radius-alone --line-width 8 --config "$(conf radius-alone "[look]" "glow-radius=30")")" = "$plain8" ] ||
  rb_fail "[look] glow-radius changes frames without a glow"
[ "$(frames glow-blank --line-width 8 --config "$(conf glow-blank "[look]" "glow=2" "[figures]" rings=false \
  pulse=false triangle=false)")" = "$(frames blank8 --line-width 8 --config "$RB_WORK/blank.conf")" ] ||
  rb_fail "[look] glow lights a frame with no figure"
# The options over the same keys: the same frames, and the option wins over the file.
[ "$(frames glow-option --line-width 8 --glow 1)" = "$glow" ] || rb_fail "--glow is not [look] glow"
[ "$(frames glow-radius-option --line-width 8 --glow 1 --glow-radius 30)" = \
  "$(frames glow-wide --line-width 8 --config "$RB_WORK/glow-wide.conf")" ] ||
  rb_fail "--glow-radius is not [look] glow-radius"
[ "$(frames glow-over --line-width 8 --config "$RB_WORK/glow.conf" --glow 0)" = "$plain8" ] ||
  rb_fail "--glow does not win over the file"
echo "[look] glow and glow-radius, --glow and --glow-radius: ok"

# [look] gain: auto levels the figures to the track's loudness; off is the design's.
[ "$(frames gain-auto --config "$(conf gain-auto "[look]" "gain=auto")")" != "$today" ] ||
  rb_fail "[look] gain=auto draws today's frames"
[ "$(frames gain-off --config "$(conf gain-off "[look]" "gain=off")")" = "$today" ] ||
  rb_fail "[look] gain=off changes frames"
[ "$(frames gain-option --gain auto)" = "$(frames gain-auto --config "$RB_WORK/gain-auto.conf")" ] ||
  rb_fail "--gain auto is not [look] gain=auto"
[ "$(frames gain-option-off --config "$RB_WORK/gain-auto.conf" --gain off)" = "$today" ] ||
  rb_fail "--gain off does not win over the file"
echo "[look] gain and --gain: ok"

# A wrong file: exit 2, its mistakes named by file, line and key, nothing opened (the input
# does not even exist) and nothing written.
bad=$(conf bad "[colours]" "pulse=#12345" "[figures]" "rings=maybe")
render "$RB_WORK/no-such-input.wav" "$RB_WORK/bad.mkv" --config "$bad"
[ "$RENDER_CODE" = 2 ] || rb_fail "a wrong settings file: exit $RENDER_CODE, not 2"
grep -qxF "ringbeat-render: $bad:2: [colours] pulse: '#12345' is not a colour: #RRGGBB or #RRGGBBAA" \
  "$RB_WORK/stderr" || rb_fail "no line for the colour: $(cat "$RB_WORK/stderr")"
grep -qxF "ringbeat-render: $bad:4: [figures] rings: 'maybe' is neither true nor false" \
  "$RB_WORK/stderr" || rb_fail "no line for the figure: $(cat "$RB_WORK/stderr")"
! grep -q "no-such-input" "$RB_WORK/stderr" || rb_fail "the input was opened before the settings were checked"
[ ! -e "$RB_WORK/bad.mkv" ] || rb_fail "a wrong settings file left a video"
render "$RB_WORK/music.wav" "$RB_WORK/bad.mkv" --config "$RB_WORK/absent.conf"
[ "$RENDER_CODE" = 2 ] && grep -q "absent.conf: cannot be read" "$RB_WORK/stderr" ||
  rb_fail "a missing --config file: exit $RENDER_CODE, $(cat "$RB_WORK/stderr")"
render "$RB_WORK/music.wav" "$RB_WORK/bad.mkv" --theme plaid
[ "$RENDER_CODE" = 2 ] && grep -q "no theme is named 'plaid'" "$RB_WORK/stderr" ||
  rb_fail "--theme plaid: exit $RENDER_CODE, $(cat "$RB_WORK/stderr")"
echo "wrong settings refused: ok"

# The file's background: a relative path is found beside the file, wherever the program starts;
# an image that cannot be used is a mistake of the file, named with its line, and refused before
# anything is opened, also by a batch before its first track.
mkdir -p "$RB_WORK/confdir" "$RB_WORK/elsewhere" "$RB_WORK/out"
ffmpeg -nostdin -v error -f lavfi -i "color=c=0x304050:s=64x36" -frames:v 1 -y \
  "$RB_WORK/confdir/sky.png" || rb_fail "no image"
printf '[video]\nbackground=sky.png\n' >"$RB_WORK/confdir/sky.conf"
(cd "$RB_WORK/elsewhere" && frames sky --config ../confdir/sky.conf >/dev/null) ||
  rb_fail "a relative background beside the file"
printf 'not an image' >"$RB_WORK/confdir/broken.png"
printf '[look]\ntheme=mono\n[video]\nbackground = broken.png\n' >"$RB_WORK/confdir/broken.conf"
render --config "$RB_WORK/confdir/broken.conf" "$RB_WORK/no-such-input.wav" "$RB_WORK/broken.mkv"
[ "$RENDER_CODE" = 2 ] || rb_fail "a broken background image: exit $RENDER_CODE, not 2"
grep -q "^ringbeat-render: $RB_WORK/confdir/broken.conf:4: \[video\] background: cannot use '$RB_WORK/confdir/broken.png': " \
  "$RB_WORK/stderr" || rb_fail "the broken image is not named with its line: $(cat "$RB_WORK/stderr")"
! grep -q "no-such-input" "$RB_WORK/stderr" || rb_fail "the input was opened before the image was checked"
cp "$RB_WORK/music.wav" "$RB_WORK/music2.wav"
render --config "$RB_WORK/confdir/broken.conf" --output-dir "$RB_WORK/out" "$RB_WORK/music.wav" \
  "$RB_WORK/music2.wav"
[ "$RENDER_CODE" = 2 ] || rb_fail "a batch with a broken background image: exit $RENDER_CODE, not 2"
[ "$(grep -c "broken.conf:4: \[video\] background: cannot use" "$RB_WORK/stderr")" = 1 ] ||
  rb_fail "the batch does not name the image once: $(cat "$RB_WORK/stderr")"
[ -z "$(ls -A "$RB_WORK/out")" ] || rb_fail "the refused batch wrote $(ls "$RB_WORK/out")"
echo "[video] background beside the file, a broken one refused with its line: ok"

# --print-config prints the chosen look: --theme's values, the --config file's keys set; what it
# prints draws those frames. ringbeat-render lists the same themes as ringbeat.
"$RINGBEAT_BIN" --print-config --theme mono >"$RB_WORK/mono.conf" || rb_fail "--print-config --theme"
grep -qx 'theme=mono' "$RB_WORK/mono.conf" && grep -qx '#ring1-middle=#B0B0B0' "$RB_WORK/mono.conf" ||
  rb_fail "--print-config --theme mono does not print mono's values"
sed -E 's/^#([a-z0-9-]+=)/\1/' "$RB_WORK/mono.conf" | grep -v '^background=/path' >"$RB_WORK/mono-every.conf"
[ "$(frames mono-printed --config "$RB_WORK/mono-every.conf")" = "$mono" ] ||
  rb_fail "the printed mono file with every key set draws other frames than --theme mono"
"$RINGBEAT_BIN" --print-config --config "$(conf pink "[look]" "theme=ocean" "[colours]" "pulse=#FF80C0")" \
  >"$RB_WORK/pink-printed.conf" || rb_fail "--print-config --config"
grep -qx 'theme=ocean' "$RB_WORK/pink-printed.conf" && grep -qx 'pulse=#FF80C0' "$RB_WORK/pink-printed.conf" ||
  rb_fail "--print-config does not print the --config file's keys: $(cat "$RB_WORK/pink-printed.conf")"
render --themes
[ "$RENDER_CODE" = 0 ] && [ "$(cat "$RB_WORK/stdout")" = "$("$RINGBEAT_BIN" --themes)" ] ||
  rb_fail "ringbeat-render --themes: exit $RENDER_CODE: $(cat "$RB_WORK/stdout" "$RB_WORK/stderr")"
echo "--print-config with --theme and --config, ringbeat-render --themes: ok"

# Both manual pages list every key of the file, in its group.
man_dir=$(dirname "$0")/../../packaging
while IFS= read -r line; do
  case $line in
    \[*\]) group=$line ;;
    \#[a-z]*=* | [a-z]*=*)
      key=${line#\#}
      key=${key%%=*}
      for page in ringbeat.1 ringbeat-render.1; do
        grep -F "$group" "$man_dir/$page" | grep -qF "${key//-/\\-}" ||
          rb_fail "$page does not list $group $key"
      done ;;
  esac
done <"$RB_WORK/printed.conf"
echo "the manual pages list every key: ok"
