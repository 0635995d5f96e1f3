# Shared set-up of the render tests: sourced after tests/lib/e2e.sh. The program runs with no
# display at all, as on a server; $RB_WORK is the scratch folder, removed on exit.
unset DISPLAY WAYLAND_DISPLAY
: "${RENDER_BIN:?RENDER_BIN is not set (ringbeat-render not built)}"
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null ||
  rb_fail "ffmpeg/ffprobe are missing (scripts/install-deps.sh test)"
RB_WORK=$(mktemp -d "${TMPDIR:-/dev/shm}/ringbeat-render-test.XXXXXX") || rb_fail "no scratch folder"
trap _rb_cleanup EXIT
# Sanitized builds: Mesa's driver leaks at exit from a module it has unloaded (see
# tests/render/CMakeLists.txt); memory errors are still caught.
[ "$(rb_sanitizer "$RENDER_BIN")" = address ] && export ASAN_OPTIONS=detect_leaks=0

# render ARGS...: runs the program, stdout and stderr in $RB_WORK/stdout and $RB_WORK/stderr;
# sets RENDER_CODE.
render() {
  "$RENDER_BIN" "$@" </dev/null >"$RB_WORK/stdout" 2>"$RB_WORK/stderr"
  RENDER_CODE=$?
}

# probe FILE ENTRIES: ffprobe's values, one per line, in the order ffprobe prints them.
probe() {
  ffprobe -v error -show_entries "$2" -of default=noprint_wrappers=1:nokey=1 "$1"
}
