#!/usr/bin/env bash
# The window is unmapped mid-track (minimised, or on a workspace that is not shown), so freeglut
# draws no frames: the program must still end by itself at the track's end, not before and not
# long after, exit code 0.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}"

track_seconds=$(rb_window_track_seconds 3)  # its window is unmapped mid-track
ffmpeg -nostdin -v error -y -f lavfi -i "sine=f=440:r=44100:d=$track_seconds" -ac 2 \
  "$RB_WORK/track.wav" || rb_fail "could not generate the track"

rb_start "$RINGBEAT_BIN"
rb_wait_program_window 15 >/dev/null
rb_root_children >"$RB_WORK/before"
rb_choose_file "$RB_WORK/track.wav"
chosen_ns=$RB_CHOSEN_NS
window=$(rb_wait_new_window "$RB_WORK/before" 10)
sleep 0.5
xdotool windowunmap --sync "$window" || rb_fail "could not unmap the window"
rb_wait_exit 20
errors=()
[ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
# A program waiting for the window to be shown again ends late; one that quits when it hides,
# early.
rb_check_track_end "$chosen_ns" $((track_seconds * 1000)) || errors+=("$RB_TRACK_END_PROBLEM")
[ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout '$(rb_stdout_lines)'")
[ ${#errors[@]} -eq 0 ] || rb_fail "$(printf '%s; ' "${errors[@]}")"
echo "ok"
