#!/usr/bin/env bash
# The program on the desktop's player controls: `ringbeat FILE` is org.mpris.MediaPlayer2.ringbeat
# on the session bus while it plays, with the file's tags, length, address and embedded cover
# (a private file, gone after the exit) as playerctl reads them, and its window keeps its empty
# title; a second program takes an instance name, playerctl pauses, resumes, moves it and sets
# its stream's volume, its loop and shuffle (playerctl, and the keys L and s), a seek past the end of its track stops it, and Quit ends it with exit
# code 0; the track number is xesam:trackNumber and the stream's media.name is the title; when the bus
# goes away mid-track the first plays on to the end of its track, exit 0. `--listen` takes no
# name: it is no player.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
[ -n "${RINGBEAT_BIN:-}" ] || rb_fail "RINGBEAT_BIN is not set (ringbeat not built)"
: "${SIGNAL_MATCH:?}" "${KEY_PROBE:?}"
command -v playerctl >/dev/null || rb_fail "playerctl is missing (scripts/install-deps.sh test)"

rb_private_bus
export DBUS_SESSION_BUS_ADDRESS=$RB_BUS_ADDRESS
bus_pid=$RB_BUS_PID
runtime=$RB_WORK/runtime
mkdir -m 700 "$runtime"

track_seconds=$(rb_window_track_seconds 5)
"$SIGNAL_MATCH" generate "$RB_WORK/noise.wav" "$track_seconds" --rate "$RB_RATE_HZ" || rb_fail "generate"
convert -size 16x16 xc:orange "$RB_WORK/cover.png" || rb_fail "no cover picture"
song=$RB_WORK/$'song \xe9.flac'
ffmpeg -nostdin -loglevel error -i "$RB_WORK/noise.wav" -i "$RB_WORK/cover.png" -map 0 -map 1 \
  -c:a flac -c:v copy -disposition:v attached_pic  -metadata title="A Title" \
  -metadata artist="An Artist" -metadata album="An Album" -metadata track=3/12 "$song" || rb_fail "no tagged song"

failures=0
check() {  # WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected '$2', got '$3'" >&2
    failures=$((failures + 1))
  fi
}

rb_root_children >"$RB_WORK/before"
started_ns=$(date +%s%N)
rb_start XDG_RUNTIME_DIR="$runtime" "$RINGBEAT_BIN" "$song"
window=$(rb_wait_new_window "$RB_WORK/before" 10)
rb_poll 5 sh -c 'playerctl -l 2>/dev/null | grep -qx ringbeat' || rb_fail "no player named ringbeat: $(playerctl -l 2>&1)"
pc=(playerctl -p ringbeat)
check "window title" "" "$(rb_window_title "$window")"
check status Playing "$("${pc[@]}" status)"
check metadata "A Title|An Artist|An Album" "$("${pc[@]}" metadata --format '{{title}}|{{artist}}|{{album}}' 2>&1)"
check "track number" 3 "$("${pc[@]}" metadata xesam:trackNumber 2>&1)"
# The mixer shows the stream by the track's title.
# (PipeWire lists the properties in another order than PulseAudio: a block is read whole.)
media_name=$(pactl list sink-inputs | awk -v pid="$RB_PID" '
  /^Sink Input #/ { if (mine) exit; name = "" }
  /media.name = / { name = $0; sub(/^[^"]*"/, "", name); sub(/"$/, "", name) }
  $0 ~ "application.process.id = \"" pid "\"" { mine = 1 }
  END { if (mine) print name }')
check "the stream's media.name" "A Title" "$media_name"
check url "file://$(printf '%s' "$RB_WORK" | sed 's/ /%20/g')/song%20%E9.flac" "$("${pc[@]}" metadata xesam:url)"
length_us=$("${pc[@]}" metadata mpris:length)
check "length" "$((track_seconds * 1000000))" "$(((length_us + 500) / 1000 * 1000))"
art_file=$("${pc[@]}" metadata mpris:artUrl)
art_file=${art_file#file://}
case $art_file in "$runtime"/*) ;; *) check "cover art under XDG_RUNTIME_DIR" "$runtime/..." "$art_file" ;; esac
check "cover art's bytes" same "$(cmp -s "$art_file" "$RB_WORK/cover.png" && echo same || echo different)"
check "cover art's mode" 600 "$(stat -c %a "$art_file" 2>&1)"
position=$("${pc[@]}" position)
check "position counts" yes "$(awk -v p="$position" 'BEGIN { print ((p > 0 && p < 10) ? "yes" : "no") }')"
gdbus call --session --dest org.mpris.MediaPlayer2.ringbeat --object-path /org/mpris/MediaPlayer2 \
  --method org.mpris.MediaPlayer2.Raise >/dev/null || check Raise answered "no answer"

check "stdout" "0 0" "$(rb_stdout_lines | tr '\n' ' ' | sed 's/ $//')"

# A second program: a name of its own, and Quit.
first=$RB_PID
rb_root_children >"$RB_WORK/before"
rb_start XDG_RUNTIME_DIR="$runtime" "$RINGBEAT_BIN" "$RB_WORK/noise.wav"
second=$RB_PID
second_window=$(rb_wait_new_window "$RB_WORK/before" 10)
rb_poll 10 sh -c "playerctl -l 2>/dev/null | grep -qx ringbeat.instance$second" ||
  check "the second program's name" "ringbeat.instance$second" "$(playerctl -l 2>&1 | tr '\n' ' ')"
# Driven by playerctl as the window's keys drive it: pause, resume, a position, the volume.
pc2=(playerctl -p "ringbeat.instance$second")
status_is() { [ "$("${pc2[@]}" status 2>/dev/null)" = "$1" ]; }
"${pc2[@]}" pause
rb_poll 2 status_is Paused || check "status after pause" Paused "$("${pc2[@]}" status 2>&1)"
"${pc2[@]}" play
rb_poll 2 status_is Playing || check "status after play" Playing "$("${pc2[@]}" status 2>&1)"
"${pc2[@]}" position 2
sleep 0.3
check "position after 'position 2'" yes \
  "$(awk -v p="$("${pc2[@]}" position)" 'BEGIN { print ((p >= 2 && p < 3) ? "yes" : "no") }')"
"${pc2[@]}" volume 0.5
volume_is_half() { pactl list sink-inputs | grep -A30 "application.process.id = \"$second\"" >/dev/null &&
  pactl list sink-inputs | grep -qE "Volume:.* 50% "; }
rb_poll 2 volume_is_half || check "the stream's volume after 'volume 0.5'" 50% "$(pactl list sink-inputs | grep Volume:)"
check "volume read back" 0.500000 "$("${pc2[@]}" volume)"
# Loop and shuffle: written by playerctl and by the keys L and s, read back by playerctl.
loop_is() { [ "$("${pc2[@]}" loop 2>/dev/null)" = "$1" ]; }
shuffle_is() { [ "$("${pc2[@]}" shuffle 2>/dev/null)" = "$1" ]; }
check "loop at the start" None "$("${pc2[@]}" loop 2>&1)"
check "shuffle at the start" Off "$("${pc2[@]}" shuffle 2>&1)"
"${pc2[@]}" loop Playlist
rb_poll 2 loop_is Playlist || check "loop after 'loop Playlist'" Playlist "$("${pc2[@]}" loop 2>&1)"
"${pc2[@]}" shuffle On
rb_poll 2 shuffle_is On || check "shuffle after 'shuffle On'" On "$("${pc2[@]}" shuffle 2>&1)"
rb_focus "$second_window"
"$KEY_PROBE" L Shift_L >/dev/null || rb_fail "key_probe L"
rb_poll 2 loop_is None || check "loop after L from Playlist" None "$("${pc2[@]}" loop 2>&1)"
"$KEY_PROBE" L Shift_L >/dev/null || rb_fail "key_probe L"
rb_poll 2 loop_is Track || check "loop after L from None" Track "$("${pc2[@]}" loop 2>&1)"
"$KEY_PROBE" s >/dev/null || rb_fail "key_probe s"
rb_poll 2 shuffle_is Off || check "shuffle after s" Off "$("${pc2[@]}" shuffle 2>&1)"
"${pc2[@]}" loop None
rb_poll 2 loop_is None || check "loop after 'loop None'" None "$("${pc2[@]}" loop 2>&1)"
# # Past the end of its only track: Next, which stops there.
"${pc2[@]}" position 100+
rb_poll 2 status_is Stopped || check "status after a seek past the end" Stopped "$("${pc2[@]}" status 2>&1)"
gdbus call --session --dest "org.mpris.MediaPlayer2.ringbeat.instance$second" \
  --object-path /org/mpris/MediaPlayer2 --method org.mpris.MediaPlayer2.Quit >/dev/null
rb_wait_exit 5
check "the second program's exit code after Quit" 0 "$RB_EXIT_CODE"

# The bus goes away mid-track: the first plays on to its end.
kill "$bus_pid"
RB_PID=$first
rb_wait_exit $((track_seconds + 10))
check "exit code after the bus went away" 0 "$RB_EXIT_CODE"
rb_check_track_end "$started_ns" $((track_seconds * 1000)) || check "track's end" ok "$RB_TRACK_END_PROBLEM"
check "nothing left in the runtime folder" "" "$(ls "$runtime")"

# --listen is no player: it takes no name.
rb_private_bus
export DBUS_SESSION_BUS_ADDRESS=$RB_BUS_ADDRESS
rb_root_children >"$RB_WORK/before"
rb_start "$RINGBEAT_BIN" --listen
rb_wait_new_window "$RB_WORK/before" 10 >/dev/null
sleep 0.5
check "--listen's names" "" "$(playerctl -l 2>/dev/null)"
kill "$RB_PID"
rb_wait_exit 5

[ "$failures" -eq 0 ] || { cat "$RB_WORK/stderr" >&2; rb_fail "$failures check(s) failed"; }
echo "mpris program: all checks passed"
