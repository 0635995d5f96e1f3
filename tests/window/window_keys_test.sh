#!/usr/bin/env bash
# Keys and clicks in the window: f, F11 and a double-click take the whole screen (1920 x 1080
# at 0, 0 on the test display) and give back 1280 x 720 at (200, 200); Esc leaves fullscreen
# and does nothing in a window; two slow clicks are no double-click. The pointer is hidden
# over the fullscreen window and shown again over the window. q and Ctrl+Q (also in
# fullscreen) end the program at once: exit 0 within 100 ms of the key, nothing on stderr.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
[ -n "${RINGBEAT_BIN:-}" ] || rb_fail "RINGBEAT_BIN is not set (ringbeat not built)"
: "${SIGNAL_MATCH:?}" "${CURSOR_PROBE:?}" "${KEY_PROBE:?}"

windowed=1280x720+200+200
full=$(xwininfo -root | awk '/^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
  END { printf "%sx%s+0+0\n", w, h }')
max_quit_ms=100
# A sanitized exit checks the heap or, for the race detector, waits a second (atexit_sleep_ms).
case $(rb_sanitizer "$RINGBEAT_BIN") in
  address) max_quit_ms=1000 ;;
  thread) max_quit_ms=2000 ;;
esac

"$SIGNAL_MATCH" generate "$RB_WORK/long.wav" 30 || rb_fail "generate"
"$SIGNAL_MATCH" generate "$RB_WORK/short.wav" 10 || rb_fail "generate"

start_window() {  # FILE: starts the program on FILE; sets window to its focused window
  rb_root_children >"$RB_WORK/before"
  rb_start "${quiet_sanitizer[@]}" "$RINGBEAT_BIN" "$1"
  window=$(rb_wait_new_window "$RB_WORK/before" 10)
  rb_focus "$window"
}

# wait_geometry WANT: true once the window's geometry is WANT (within 2 s), else false with
# the last geometry in $geometry.
wait_geometry() {
  rb_poll 2 geometry_is "$1"
}
geometry_is() {  # geometry_is WANT: sets $geometry; true when it is WANT
  geometry=$(rb_window_geometry "$window")
  [ "$geometry" = "$1" ]
}

# stderr must stay empty: the leak checker's list of the suppressions it used is left out (a
# leak it finds is still printed).
quiet_sanitizer=(LSAN_OPTIONS=print_suppressions=0)
failures=0
# --- Fullscreen: step | action | geometry after it -------------------------------------------
steps=(
  "f|key f|$full"
  "Esc|key Escape|$windowed"
  "F11 on|key F11|$full"
  "F11 off|key F11|$windowed"
  "Esc in a window|key Escape|$windowed"
  "double-click on|double|$full"
  "double-click off|double|$windowed"
  "two slow clicks|slow|$windowed"
  "F after Shift|key shift+f|$full"
  "Esc again|key Escape|$windowed"
)
start_window "$RB_WORK/long.wav"
[ "$(rb_window_geometry "$window")" = "$windowed" ] || rb_fail "starts at $(rb_window_geometry "$window")"
for entry in "${steps[@]}"; do
  IFS='|' read -r name action want <<<"$entry"
  case $action in
    key*) rb_keys ${action#key } ;;
    double) xdotool mousemove --window "$window" 300 200 click --repeat 2 --delay 80 1 ;;
    slow) xdotool mousemove --window "$window" 300 200 click --repeat 2 --delay 700 1 ;;
  esac
  sleep 0.3  # a change that should not happen would show by now
  errors=()
  wait_geometry "$want" || errors+=("geometry $geometry, want $want")
  xdotool mousemove 640 500  # over the window in both states
  sleep 0.1
  pointer=$("$CURSOR_PROBE") || rb_fail "cursor_probe"
  if [ "$want" = "$full" ]; then
    [ "$pointer" = visible_pixels=0 ] || errors+=("pointer shown in fullscreen: $pointer")
  else
    [ "$pointer" != visible_pixels=0 ] || errors+=("pointer hidden in a window")
  fi
  rb_case_report "step '$name'" "$geometry, $pointer"
done
rb_running || rb_fail "the program ended during the fullscreen steps"
kill "$RB_PID"
rb_wait_exit 5

# --- Quit ------------------------------------------------------------------------------------------
# case | keys before | quit key (key_probe: keysym [modifier])
for entry in "q||q" "Ctrl+Q||q Control_L" "q in fullscreen|f|q"; do
  IFS='|' read -r name before key <<<"$entry"
  start_window "$RB_WORK/short.wav"
  if [ -n "$before" ]; then
    rb_keys $before
    wait_geometry "$full" || rb_fail "case '$name': no fullscreen before the quit key"
  fi
  sleep 0.5  # a few frames drawn
  # Timed from the moment the X server had the press, not from a tool's start.
  pressed=$("$KEY_PROBE" $key) || rb_fail "key_probe $key"
  pressed_ns=${pressed#pressed_ns=}
  rb_wait_exit 5
  quit_ms=$(((RB_EXIT_NS - pressed_ns) / 1000000))
  echo "case '$name': quit_ms=$quit_ms"
  errors=()
  [ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
  [ "$quit_ms" -le "$max_quit_ms" ] || errors+=("ended $quit_ms ms after the key")
  [ ! -s "$RB_WORK/stderr" ] || errors+=("stderr: $(head -c 300 "$RB_WORK/stderr")")
  [ "$(rb_stdout_lines)" = $'0\n0' ] || errors+=("stdout is not 0 and 0")
  rb_case_report "case '$name'"
done

[ "$failures" -eq 0 ] || rb_fail "$failures step(s) or case(s) failed"
