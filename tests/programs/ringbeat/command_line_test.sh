#!/usr/bin/env bash
# The command line goes to freeglut: `-display` opens the window on that display while the
# dialog stays on $DISPLAY; `-geometry` is taken and changes nothing, as ringbeat(1) says (the
# window is fixed at 1280 x 720 at (200, 200)); stdout still holds only the two codes, and the
# track plays to its end.
. "$(dirname "$0")/../../lib/e2e.sh"
rb_require_test_env
[ -n "${RINGBEAT_BIN:-}" ] || rb_fail "RINGBEAT_BIN is not set (ringbeat not built)"
: "${SIGNAL_MATCH:?}"
command -v Xvfb >/dev/null || rb_fail "Xvfb is missing (scripts/install-deps.sh test)"

# A second display, for the window only.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$RB_WORK/display" 2>"$RB_WORK/xvfb.log" &
_rb_pids+=($!)
rb_poll 5 test -s "$RB_WORK/display" || rb_fail "the second Xvfb did not start: $(cat "$RB_WORK/xvfb.log")"
other=":$(head -n1 "$RB_WORK/display")"

track_seconds=$(rb_window_track_seconds 2)  # its window is looked at
"$SIGNAL_MATCH" generate "$RB_WORK/track.wav" "$track_seconds" || rb_fail "generate"
DISPLAY=$other rb_root_children >"$RB_WORK/other-before"

rb_start "$RINGBEAT_BIN" -display "$other" -geometry 640x480+10+10
rb_wait_program_window 15 >/dev/null  # the dialog, on $DISPLAY
rb_root_children >"$RB_WORK/before"
rb_choose_file "$RB_WORK/track.wav"
confirmed_ns=$RB_CHOSEN_NS
window=$(DISPLAY=$other rb_wait_new_window "$RB_WORK/other-before" 10)
geometry=$(DISPLAY=$other rb_window_geometry "$window")
here=$(rb_new_viewable_windows "$RB_WORK/before" | tr '\n' ' ')
rb_wait_exit $((track_seconds + 10))

errors=()
[ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
[ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout '$(rb_stdout_lines)', want only 0 and 0")
[ "$geometry" = 1280x720+200+200 ] || errors+=("window on $other is $geometry")
[ -z "$here" ] || errors+=("new windows on $DISPLAY: $here(want the window on $other only)")
rb_check_track_end "$confirmed_ns" $((track_seconds * 1000)) || errors+=("$RB_TRACK_END_PROBLEM")
[ ${#errors[@]} -eq 0 ] || rb_fail "$(printf '%s; ' "${errors[@]}")"
echo "ok (window $window on $other, $geometry)"
