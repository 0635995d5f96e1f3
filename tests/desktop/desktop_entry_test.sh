#!/usr/bin/env bash
# The installed desktop entry opens a file the way a file manager's "Open with" does: GIO
# lists ringbeat for audio types and not for playlists, and `gio launch` of the installed entry
# with a file (its name holding spaces) starts the installed program on it: no dialog, the
# window, stdout "0" and "0", and the end by itself after the track.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${SIGNAL_MATCH:?}" "${RINGBEAT_CMAKE:?}" "${RINGBEAT_BUILD_DIR:?}"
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
for type in audio/mpeg audio/flac audio/x-wav; do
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
mkdir -p "${file%/*}"
"$SIGNAL_MATCH" generate "$file" 4 || rb_fail "generate"

rb_root_children >"$RB_WORK/before"
launched_ns=$(date +%s%N)
rb_start gio launch "$entry" "$file"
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
dialogs=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tr '\n' ' ')
[ -z "$dialogs" ] || errors+=("a window of the program's own (a dialog?): $dialogs")
[ "$(rb_window_geometry "$window")" = 1280x720+200+200 ] ||
  errors+=("window geometry $(rb_window_geometry "$window")")
[ "$(cat "$RB_WORK/cmdline")" = "ringbeat $file " ] ||
  errors+=("started as '$(cat "$RB_WORK/cmdline")'")
ended=""
rb_poll $((10 * RB_PATIENCE)) rb_not test -d "/proc/$pid" && ended=yes
ended_ms=$((($(date +%s%N) - launched_ns) / 1000000))
[ -n "$ended" ] || errors+=("still running $((10 * RB_PATIENCE)) s after the launch of a 4 s track")
echo "ended_after_launch_ms=$ended_ms"
[ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout is not 0 and 0: '$(rb_stdout_lines)'")
rb_case_report "gio launch"
[ "$failures" -eq 0 ] || rb_fail "$failures check(s) failed"
echo "ok"
