#!/usr/bin/env bash
# The installed desktop entry opens files the way a file manager's "Open with" does: GIO
# lists ringbeat for audio types and folders and not for playlists, and `gio launch` of the
# installed entry with a file (its name holding spaces) and a folder starts the installed
# program on both: no dialog, the window, known to the desktop by the entry's StartupWMClass
# (WM_CLASS), its pid and the package's icon (xprop), a stdout line per track, and the end by
# itself after the tracks. The icon built into the program is the package's, drawn at 64 px.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${SIGNAL_MATCH:?}" "${RINGBEAT_CMAKE:?}" "${RINGBEAT_BUILD_DIR:?}" "${RINGBEAT_SOURCE_DIR:?}"
command -v gio >/dev/null || rb_fail "gio is missing (scripts/install-deps.sh test)"

prefix=$RB_WORK/prefix
"$RINGBEAT_CMAKE" --install "$RINGBEAT_BUILD_DIR" --prefix "$prefix" >"$RB_WORK/install.log" 2>&1 ||
  rb_fail "cmake --install: $(tail -n 5 "$RB_WORK/install.log")"
entry=$prefix/share/applications/ringbeat.desktop
installed=$prefix/bin/ringbeat
[ -f "$entry" ] && [ -x "$installed" ] || rb_fail "the install lacks the entry or the program"
# What installing the package does besides: desktop-file-utils' trigger indexes the entries'
# types, which is where GIO looks them up.
update-desktop-database "$prefix/share/applications" || rb_fail "update-desktop-database"
export XDG_DATA_DIRS=$prefix/share:/usr/share
export PATH=$prefix/bin:$PATH  # GIO offers only entries whose program it finds
rb_private_bus  # as in a desktop session
export DBUS_SESSION_BUS_ADDRESS=$RB_BUS_ADDRESS

failures=0
# What a file manager offers for a type: GIO's registered applications for it.
offered() {  # TYPE: true when GIO lists ringbeat among the applications for TYPE
  gio mime "$1" >"$RB_WORK/gio-mime" 2>&1
  grep -q '^[[:space:]]*ringbeat\.desktop$' "$RB_WORK/gio-mime"
}
for type in audio/mpeg audio/flac audio/x-wav inode/directory; do
  offered "$type" || {
    echo "FAILED: ringbeat is not offered for $type: $(cat "$RB_WORK/gio-mime")" >&2
    failures=$((failures + 1))
  }
done
for type in audio/x-mpegurl audio/x-scpls; do
  offered "$type" && {
    echo "FAILED: ringbeat is offered for the playlist type $type" >&2
    failures=$((failures + 1))
  }
done

file="$RB_WORK/my music/a song.wav"
mkdir -p "${file%/*}" "$RB_WORK/an album"
"$SIGNAL_MATCH" generate "$file" 4 || rb_fail "generate"
"$SIGNAL_MATCH" generate "$RB_WORK/an album/01.wav" 1 || rb_fail "generate"

# The icon the program carries against the package's drawing of it.
if command -v rsvg-convert >/dev/null; then
  rsvg-convert -w 64 -h 64 "$RINGBEAT_SOURCE_DIR/packaging/ringbeat.svg" -o "$RB_WORK/icon.png"
  differing=$(compare -metric AE -fuzz 2% "$RB_WORK/icon.png" "$RINGBEAT_SOURCE_DIR/packaging/ringbeat-64.png" null: 2>&1)
  [ "$differing" = 0 ] || {
    echo "FAILED: packaging/ringbeat-64.png is not ringbeat.svg at 64 px ($differing pixels differ)" >&2
    failures=$((failures + 1))
  }
fi

rb_root_children >"$RB_WORK/before"
launched_ns=$(date +%s%N)
rb_start gio launch "$entry" "$file" "$RB_WORK/an album"
[ -n "$(rb_sanitizer "$installed")" ] && RB_PATIENCE=5  # the program's, not gio's
# gio ends once it has started the program, which then runs on its own: found by its binary.
wait "$RB_PID" || rb_fail "gio launch failed (exit $?)"
pid=""
for candidate in $(pgrep -x ringbeat); do
  [ "$(readlink "/proc/$candidate/exe" 2>/dev/null)" = "$installed" ] && pid=$candidate
done
[ -n "$pid" ] || rb_fail "no process of $installed runs"
_rb_pids+=("$pid")  # stopped on exit if it is still there
RB_PID=$pid  # the program, whose end the window's wait watches for
echo "$pid" >"$RB_WORK/program.pid"
window=$(rb_wait_new_window "$RB_WORK/before" 10)
tr '\0' ' ' <"/proc/$pid/cmdline" >"$RB_WORK/cmdline"
errors=()
# Its window names the pid too; any other would be a dialog.
dialogs=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vx "$((window))" | tr '\n' ' ')
[ -z "$dialogs" ] || errors+=("a window of the program's own (a dialog?): $dialogs")
[ "$(rb_window_geometry "$window")" = 1280x720+200+200 ] ||
  errors+=("window geometry $(rb_window_geometry "$window")")
[ "$(cat "$RB_WORK/cmdline")" = "ringbeat $file $RB_WORK/an album " ] ||
  errors+=("started as '$(cat "$RB_WORK/cmdline")'")
# What a dock matches the window to the entry by, on the window that is shown.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wm_class" ] || errors+=("the entry has no StartupWMClass")
xprop -id "$window" WM_CLASS _NET_WM_PID _NET_WM_ICON WM_NAME >"$RB_WORK/xprop" 2>&1
grep -qx "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" "$RB_WORK/xprop" ||
  errors+=("WM_CLASS is not the entry's '$wm_class': $(grep WM_CLASS "$RB_WORK/xprop")")
grep -qx "_NET_WM_PID(CARDINAL) = $pid" "$RB_WORK/xprop" ||
  errors+=("_NET_WM_PID is not $pid: $(grep _NET_WM_PID "$RB_WORK/xprop")")
for size in 64 32 16; do
  grep -q "Icon ($size x $size):" "$RB_WORK/xprop" || errors+=("no $size px icon in _NET_WM_ICON")
done
grep -qE '^WM_NAME\(.*\) = ("")?$' "$RB_WORK/xprop" || errors+=("the title is not empty: $(grep WM_NAME "$RB_WORK/xprop")")
ended=""
rb_poll $((10 * RB_PATIENCE)) rb_not test -d "/proc/$pid" && ended=yes
ended_ms=$((($(date +%s%N) - launched_ns) / 1000000))
[ -n "$ended" ] || errors+=("still running $((10 * RB_PATIENCE)) s after the launch of 5 s of tracks")
echo "ended_after_launch_ms=$ended_ms"
[ "$(rb_stdout_lines)" = $'0\n0\n0' ] || errors+=("stdout is not 0, 0 and 0: '$(rb_stdout_lines)'")
rb_case_report "gio launch"
[ "$failures" -eq 0 ] || rb_fail "$failures check(s) failed"
echo "ok"
