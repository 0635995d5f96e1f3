#!/usr/bin/env bash
# The MPRIS service, driven by real clients (playerctl, gdbus) on a private session bus, in
# front of the stand-in player of tests/desktop/mpris/player_standin.cpp: introspection lists both
# interfaces; metadata (with the cover art in a private file), play-pause, next and previous,
# position, volume, Quit; every change reaches `playerctl --follow` and Seeked is sent; a
# second instance takes a name of its own; when the bus goes away the player lives on, and at
# its end the cover art is gone.
. "$(dirname "$0")/../../lib/e2e.sh"
rb_require_test_env
: "${MPRIS_STANDIN:?}"
command -v playerctl >/dev/null || rb_fail "playerctl is missing (scripts/install-deps.sh test)"
command -v gdbus >/dev/null || rb_fail "gdbus is missing (scripts/install-deps.sh test)"

rb_private_bus
export DBUS_SESSION_BUS_ADDRESS=$RB_BUS_ADDRESS
bus_pid=$RB_BUS_PID
export XDG_RUNTIME_DIR=$RB_WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export LSAN_OPTIONS=suppressions=$_rb_lib_dir/lsan.supp TSAN_OPTIONS=suppressions=$_rb_lib_dir/tsan.supp

head -c 3000 /dev/urandom >"$RB_WORK/art.png"

# start_standin N [ART]: the stand-in number N, its stdin on the FIFO $RB_WORK/in.N, its stdout in
# $RB_WORK/out.N; sets standin_pid[N].
declare -A standin_pid
start_standin() {
  mkfifo "$RB_WORK/in.$1"
  "$MPRIS_STANDIN" ${2:+"$2"} <"$RB_WORK/in.$1" >"$RB_WORK/out.$1" 2>"$RB_WORK/err.$1" &
  standin_pid[$1]=$!
  _rb_pids+=("${standin_pid[$1]}")
  eval "exec {fd_$1}>\"$RB_WORK/in.$1\""
  rb_poll 10 grep -q '^name ' "$RB_WORK/out.$1" ||
    rb_fail "stand-in $1 took no name: $(cat "$RB_WORK/err.$1")"
}
gone() { ! kill -0 "$1" 2>/dev/null; }
# to_standin N LINE: a line on stand-in N's stdin.
to_standin() { local fd="fd_$1"; echo "$2" >&"${!fd}"; }

start_standin 1 "$RB_WORK/art.png"
grep -qx 'name org.mpris.MediaPlayer2.ringbeat' "$RB_WORK/out.1" ||
  rb_fail "the first instance's name: $(cat "$RB_WORK/out.1")"
pc=(playerctl -p ringbeat)

failures=0
# check WHAT EXPECTED ACTUAL
check() {
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected '$2', got '$3'" >&2
    failures=$((failures + 1))
  fi
}
# wait_for WHAT EXPECTED COMMAND...: polls COMMAND's output until it is EXPECTED (2 s).
wait_for() {
  local what=$1 expected=$2
  shift 2
  rb_poll 2 test "$("$@" 2>&1)" = "$expected"
  check "$what" "$expected" "$("$@" 2>&1)"
}

# --- introspection: every method, signal and property of both interfaces
introspection=$(gdbus introspect --session --dest org.mpris.MediaPlayer2.ringbeat \
  --object-path /org/mpris/MediaPlayer2) || rb_fail "gdbus introspect failed"
for member in "interface org.mpris.MediaPlayer2 " "interface org.mpris.MediaPlayer2.Player " \
  Raise Quit CanQuit CanRaise HasTrackList Identity DesktopEntry SupportedUriSchemes \
  SupportedMimeTypes Next Previous Pause PlayPause Stop Play Seek SetPosition OpenUri Seeked \
  PlaybackStatus Rate Metadata "readwrite d Volume" Position MinimumRate MaximumRate CanGoNext \
  CanGoPrevious CanPlay CanPause CanSeek CanControl; do
  grep -qF -- "$member" <<<"$introspection" || check "introspection lists '$member'" yes no
done
root_get() {
  gdbus call --session --dest org.mpris.MediaPlayer2.ringbeat --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2 "$1"
}
check DesktopEntry "(<'ringbeat'>,)" "$(root_get DesktopEntry)"
check Identity "(<'ringbeat'>,)" "$(root_get Identity)"

# --- every change as a client following the player sees it, and the signals
"${pc[@]}" --follow metadata --format '{{status}}|{{title}}|{{volume}}' >"$RB_WORK/follow" 2>&1 &
_rb_pids+=($!)
gdbus monitor --session --dest org.mpris.MediaPlayer2.ringbeat >"$RB_WORK/monitor" 2>&1 &
_rb_pids+=($!)
rb_poll 5 grep -q 'Playing|First' "$RB_WORK/follow" || check "follow starts" "Playing|First" "$(cat "$RB_WORK/follow")"
rb_poll 5 grep -q 'monitoring' "$RB_WORK/monitor" || true

# --- metadata
check status Playing "$("${pc[@]}" status)"
check metadata "'/org/ringbeat/track/1'|60000000|First|Stand-in Artist|Stand-in Album|file:///music/First%20%FF.flac" \
  "$("${pc[@]}" metadata --format '{{mpris:trackid}}|{{mpris:length}}|{{title}}|{{artist}}|{{album}}|{{xesam:url}}')"
art_url=$("${pc[@]}" metadata mpris:artUrl)
art_file=${art_url#file://}
case $art_file in "$XDG_RUNTIME_DIR"/*) ;; *) check "cover art under XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR/..." "$art_file" ;; esac
if [ -f "$art_file" ]; then
  check "cover art's bytes" same "$(cmp -s "$art_file" "$RB_WORK/art.png" && echo same || echo different)"
  check "cover art's mode" 600 "$(stat -c %a "$art_file")"
  check "cover art folder's mode" 700 "$(stat -c %a "$(dirname "$art_file")")"
else
  check "cover art file" "a file" "'$art_url'"
fi

# --- commands
"${pc[@]}" play-pause
wait_for "status after play-pause" Paused "${pc[@]}" status
paused_at=$("${pc[@]}" position)
sleep 0.3
check "position holds while paused" "$paused_at" "$("${pc[@]}" position)"
"${pc[@]}" play-pause
wait_for "status after a second play-pause" Playing "${pc[@]}" status

"${pc[@]}" next
wait_for "title after next" Second "${pc[@]}" metadata title
check "trackid after next" "'/org/ringbeat/track/2'" "$("${pc[@]}" metadata mpris:trackid)"
check "no cover art on the second track" "" "$("${pc[@]}" metadata mpris:artUrl 2>/dev/null)"
check "the first track's cover art is removed" gone "$([ -e "$art_file" ] && echo there || echo gone)"

"${pc[@]}" position 30
rb_poll 2 grep -q 'seek 30000000' "$RB_WORK/out.1"
position=$("${pc[@]}" position)
check "position after 'position 30'" yes "$(awk -v p="$position" 'BEGIN { print ((p >= 30 && p < 32) ? "yes" : "no") }')"
rb_poll 2 grep -q 'Seeked' "$RB_WORK/monitor" || check "Seeked sent" yes no
# Past the end is Next; SetPosition for another track is ignored.
"${pc[@]}" position 100+
wait_for "title after a seek past the end" Third "${pc[@]}" metadata title
gdbus call --session --dest org.mpris.MediaPlayer2.ringbeat --object-path /org/mpris/MediaPlayer2 \
  --method org.mpris.MediaPlayer2.Player.SetPosition /org/ringbeat/track/1 5000000 >/dev/null
sleep 0.2
check "SetPosition for another track is ignored" 0 "$(grep -c 'seek 5000000' "$RB_WORK/out.1")"
"${pc[@]}" previous
wait_for "title after previous" Second "${pc[@]}" metadata title

"${pc[@]}" volume 0.5
wait_for "volume" 0.500000 "${pc[@]}" volume

# The follower saw each change in turn.
for seen in 'Paused|First' 'Playing|First' 'Playing|Second' 'Playing|Third' 'Playing|Second|0.5'; do
  rb_poll 2 grep -qF "$seen" "$RB_WORK/follow" ||
    check "playerctl --follow shows $seen" yes "no: $(tr '\n' ' ' <"$RB_WORK/follow")"
done
grep -q 'PropertiesChanged' "$RB_WORK/monitor" || check "PropertiesChanged sent" yes no

# --- a second instance: a name of its own; Quit ends it
start_standin 2
second="org.mpris.MediaPlayer2.ringbeat.instance${standin_pid[2]}"
check "the second instance's name" "name $second" "$(grep '^name ' "$RB_WORK/out.2")"
players=$(playerctl -l | sort | tr '\n' ' ')
check "playerctl lists both" "ringbeat ringbeat.instance${standin_pid[2]} " "$players"
gdbus call --session --dest "$second" --object-path /org/mpris/MediaPlayer2 \
  --method org.mpris.MediaPlayer2.Quit >/dev/null
rb_poll 5 gone "${standin_pid[2]}"
wait "${standin_pid[2]}"
check "exit code after Quit" 0 "$?"

# --- the bus goes away under the player: it lives on, and still cleans up at its end
kill "$bus_pid"
sleep 0.5
to_standin 1 ping
rb_poll 5 grep -qx pong "$RB_WORK/out.1" || check "alive after the bus went away" pong "$(tail -n 3 "$RB_WORK/out.1")"
"${pc[@]}" status >/dev/null 2>&1 || true
eval "exec ${fd_1}>&-"
rb_poll 5 gone "${standin_pid[1]}" || check "ended at the end of its input" yes no
wait "${standin_pid[1]}"
check "exit code after the bus went away" 0 "$?"
check "the cover art folder is removed" "" "$(ls "$XDG_RUNTIME_DIR")"
grep -i 'critical\|warning' "$RB_WORK/err.1" && check "stand-in's stderr is quiet" "" "$(cat "$RB_WORK/err.1")"

[ "$failures" -eq 0 ] || rb_fail "$failures check(s) failed"
echo "mpris: all checks passed"
