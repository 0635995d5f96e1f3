#!/usr/bin/env bash
# The window is unmapped mid-track (minimised, or on a workspace that is not shown), so freeglut
# draws no frames: the program must still end by itself at the track's end, exit code 0.
. "$(dirname "$0")/../app/lib.sh"
rb_require_test_env
: "${RINGBEAT_BIN:?}"

track_seconds=3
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
ended_ms=$(((RB_EXIT_NS - chosen_ns) / 1000000))
echo "ended ${ended_ms} ms after the choice, window hidden"
[ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
# A program waiting for the window to be shown again never ends within this.
[ "$ended_ms" -le $((track_seconds * 1000 + $(rb_late_slack_ms))) ] || errors+=("ended only after $ended_ms ms")
[ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout '$(rb_stdout_lines)'")
[ ${#errors[@]} -eq 0 ] || rb_fail "$(printf '%s; ' "${errors[@]}")"
echo "ok"
