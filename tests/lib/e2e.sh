# Helpers for end-to-end tests that drive ringbeat (or another GUI program) for real: on the
# private X display and PulseAudio null sink of scripts/with-test-env.sh, with xdotool, xclip,
# xwininfo, xprop, parec and pacat. Source it from a bash test script:
#
#   . "$(dirname "$0")/../lib/e2e.sh"
#   rb_require_test_env                 # skip (77) outside with-test-env.sh
#   rb_record_start                     # optional: record the sink from now on
#   rb_start "$RINGBEAT_BIN"            # stdin </dev/null, output in $RB_WORK/stdout, stderr
#   rb_choose_file "$RB_WORK/tone.wav"  # sets RB_CHOSEN_NS; or: rb_cancel_chooser
#   rb_wait_exit 15                     # sets RB_EXIT_CODE, RB_EXIT_NS
#
# Register such tests with ringbeat_desktop_test (tests/CMakeLists.txt) or
# ringbeat_hardening_e2e: they run each test in an environment of its own, since the display's
# focus and windows and the sink's monitor are shared by everything in one environment. They
# also give the test RB_TEST_TIMEOUT_S, ctest's timeout: 30 s before it the test fails with the
# program's stacks (rb_dump_stacks) instead of being killed without a word.
#
# RB_KEEP_WORK=1 in the environment keeps the scratch folder (recordings, program output) and
# prints where it is.
#
# Window ids are printed in hex (0x...), as xwininfo prints them.
#
# Every helper fails the test (exit 1, a message on stderr) when what it waits for does not
# happen in time. Background processes started here are stopped by their pid on exit.
#
# Machine notes these helpers follow: GTK ignores synthetic events sent to a window, so keys go
# to the focused window (xdotool key without --window); the location entry's completion mangles
# fast typing, so paths are pasted; parec writes through a pipe (its tail is lost when it writes
# a file itself), and its data starts late and only while the sink runs, so silence is kept
# playing and the recorder waits for data before returning.

set -uo pipefail

_rb_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
_rb_gl_driver=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so  # Mesa's software renderer
RB_RATE_HZ=44100  # recording rate, mono s16le: the test sink's own (rb_require_test_env)
RB_WORK=""        # scratch folder of this test, removed on exit
RB_PID=""         # the started program
RB_EXIT_CODE=""   # its exit code after rb_wait_exit (124: killed after the timeout)
RB_EXIT_NS=""     # the wall clock (ns) when rb_wait_exit saw it end
RB_CHOSEN_NS=""   # the wall clock (ns) of the Return press that confirmed rb_choose_file's path
RB_RECORDING=""   # raw recording, after rb_record_start
RB_PATIENCE=1     # how many times longer every wait here is: 5 for a sanitized program
RB_STALL_S=${RB_STALL_S:-6}  # a dialog closing or a window opening (times RB_PATIENCE) this late
                             # is a stall: the program's stacks go to the log (rb_dump_stacks),
                             # the wait goes on
_rb_pids=()       # helpers to stop on exit, last started first
_rb_modules=()    # sound-server modules to unload on exit
_rb_main_pid=$BASHPID  # the test's own shell
_rb_clipboard_pid=""   # the xclip serving the clipboard
# Race-detector builds skip the races inside the libraries not built with the detector
# (tsan.supp), in every program the test runs.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$_rb_lib_dir/tsan.supp"

# rb_fail MESSAGE: ends the test as failed, also when called inside $(...): a subshell asks
# the test's own shell to end (USR2) rather than ending only itself.
rb_fail() {
  echo "FAIL: $*" >&2
  rb_print_window_log
  if [ "$BASHPID" != "$_rb_main_pid" ]; then
    kill -USR2 "$_rb_main_pid" 2>/dev/null
    exit 1
  fi
  if [ -n "$RB_WORK" ] && [ -s "$RB_WORK/stdout" ]; then
    echo "--- program stdout:" >&2
    cat "$RB_WORK/stdout" >&2
  fi
  if [ -n "$RB_WORK" ] && [ -s "$RB_WORK/stderr" ]; then
    echo "--- program stderr (last lines, GTK's settings noise left out):" >&2
    grep -v -e 'dconf' -e '^$' "$RB_WORK/stderr" | tail -n 20 >&2
  fi
  exit 1
}

rb_skip() {
  echo "SKIP: $*"
  exit 77
}

# rb_case_report LABEL [DETAIL [FILE]]: ends one case of a test's table, whose checks put what
# they found wrong in the array `errors`: prints "LABEL: ok (DETAIL)", or "LABEL FAILED: ...; "
# with the errors (and FILE's content, when it has any) on stderr and counts the case in `failures`.
rb_case_report() {
  if [ ${#errors[@]} -eq 0 ]; then
    echo "$1: ok${2:+ ($2)}"
    return 0
  fi
  echo "$1 FAILED: $(printf '%s; ' "${errors[@]}")" >&2
  if [ -s "${3:-}" ]; then
    echo "--- $(basename "$3") (GTK's settings noise left out):" >&2
    grep -v -i -e 'dconf' -e '^$' "$3" >&2
  fi
  failures=$((failures + 1))
}

_rb_cleanup() {
  local i pid module
  [ "$BASHPID" = "$_rb_main_pid" ] || return 0  # only the test's own shell tidies up
  if [ -n "$RB_PID" ] && kill -0 "$RB_PID" 2>/dev/null; then
    kill "$RB_PID" 2>/dev/null
    wait "$RB_PID" 2>/dev/null
  fi
  _rb_stop_clipboard
  for ((i = ${#_rb_pids[@]} - 1; i >= 0; i--)); do
    pid=${_rb_pids[i]}
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  for module in "${_rb_modules[@]}"; do
    pactl unload-module "$module" 2>/dev/null
  done
  if [ -n "${RB_KEEP_WORK:-}" ]; then
    echo "kept $RB_WORK" >&2
  elif [ -n "$RB_WORK" ]; then
    rm -rf "$RB_WORK"
  fi
}

# rb_require_test_env: skips the test unless it runs inside scripts/with-test-env.sh, checks
# the tools, and makes $RB_WORK and the exit trap.
rb_require_test_env() {
  local var tool
  for var in DISPLAY PULSE_SERVER RINGBEAT_TEST_SINK RINGBEAT_TEST_ENV_DIR; do
    [ -n "${!var:-}" ] || rb_skip "$var is not set; run inside scripts/with-test-env.sh"
  done
  for tool in xdotool xclip xwininfo xprop parec pacat pactl; do
    command -v "$tool" >/dev/null || rb_fail "$tool is missing (scripts/install-deps.sh test)"
  done
  local base=$RINGBEAT_TEST_ENV_DIR  # removed with the environment, even after a crash
  [ -n "${RB_KEEP_WORK:-}" ] && base=${TMPDIR:-/tmp}
  RB_WORK=$(mktemp -d "$base/ringbeat-e2e.XXXXXX") || rb_fail "no scratch folder"
  trap _rb_cleanup EXIT
  trap 'exit 1' USR2  # rb_fail in a subshell
  # The sink's own rate (PulseAudio's null sink runs at 44100, PipeWire's at 48000): recorded
  # at it, nothing is resampled.
  read -r RB_RATE_HZ _ <<<"$(rb_sink_spec "$RINGBEAT_TEST_SINK")"
  [ -n "$RB_RATE_HZ" ] || rb_fail "no sink $RINGBEAT_TEST_SINK"
  _rb_window_log_start
  _rb_arm_deadline
}

# rb_start [-u VAR]... [VAR=VALUE]... PROGRAM [ARGS...]: starts PROGRAM in the background with
# stdin from /dev/null, stdout and stderr in $RB_WORK/stdout and $RB_WORK/stderr, a new empty
# HOME (so no run sees the recent files or settings of an earlier one, nor the user's), and the
# environment changed as given (-u removes a variable); sets RB_PID. Sanitizer options and
# LD_PRELOAD given here are added to the ones this library sets.
rb_start() {
  local unset_args=() assignments=()
  # The previous run's clipboard server goes now, before the test lists the windows: were it to
  # go later, its X client slot (and so its window ids) could pass to the new program, whose
  # window would then look old to rb_new_viewable_windows.
  _rb_stop_clipboard
  while [ "${1:-}" = -u ]; do
    unset_args+=(-u "$2")
    shift 2
  done
  while [[ ${1:-} == *=* ]]; do
    assignments+=("$1")
    shift
  done
  # Sanitized builds skip the leaks of the desktop libraries (lsan.supp); the races of the
  # libraries are skipped through TSAN_OPTIONS, set above.
  local asan=${ASAN_OPTIONS:-} lsan=${LSAN_OPTIONS:-} tsan=${TSAN_OPTIONS:-} others=() a
  local extra_preload=""
  for a in "${assignments[@]}"; do
    case $a in
      LD_PRELOAD=*) extra_preload=${a#*=} ;;  # joined to this library's own preload below
      ASAN_OPTIONS=*) asan=${asan:+$asan:}${a#*=} ;;
      LSAN_OPTIONS=*) lsan=${lsan:+$lsan:}${a#*=} ;;
      TSAN_OPTIONS=*) tsan=${tsan:+$tsan:}${a#*=} ;;
      *) others+=("$a") ;;
    esac
  done
  lsan=${lsan:+$lsan:}suppressions=$_rb_lib_dir/lsan.supp
  RB_PATIENCE=1
  [ -n "$(rb_sanitizer "$1")" ] && RB_PATIENCE=5
  local home preload=()
  home=$(mktemp -d "$RB_WORK/home.XXXXXX") || rb_fail "no home folder"
  if [ -e "$_rb_gl_driver" ] && [ "$(rb_sanitizer "$1")" = address ]; then
    # Mesa unloads its driver at exit, after which the leak checker cannot name the driver's
    # caches to skip them; preloaded, it stays.
    preload=("LD_PRELOAD=$_rb_gl_driver${extra_preload:+:$extra_preload}")
    asan=${asan:+$asan:}verify_asan_link_order=0
  elif [ -n "$extra_preload" ]; then
    preload=("LD_PRELOAD=$extra_preload")
    [ "$(rb_sanitizer "$1")" = address ] && asan=${asan:+$asan:}verify_asan_link_order=0
  fi
  # GTK's settings in memory: no dconf, which would try to start a session bus for every write;
  # no accessibility bridge, which would look for one too.
  # Where the X server's window log stands now: rb_wait_window_shown reads what follows.
  [ -f "$RB_WORK/windows.log" ] && wc -l <"$RB_WORK/windows.log" >"$RB_WORK/windows.mark"
  env "${unset_args[@]}" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" \
    "ASAN_OPTIONS=$asan" "LSAN_OPTIONS=$lsan" "TSAN_OPTIONS=$tsan" "${preload[@]}" \
    "${others[@]}" "$@" </dev/null >"$RB_WORK/stdout" 2>"$RB_WORK/stderr" &
  RB_PID=$!
  echo "$RB_PID" >"$RB_WORK/program.pid"  # for the deadline's stack dump
}

# rb_sanitizer PROGRAM: prints "address" or "thread" when PROGRAM is built with that
# sanitizer, nothing otherwise.
rb_sanitizer() {
  local libs
  libs=$(ldd "$(command -v "$1")" 2>/dev/null)
  case $libs in
    *libasan.so*) echo address ;;
    *libtsan.so*) echo thread ;;
  esac
}

# rb_late_slack_ms: how much later than its track the started program may end, counted from the
# confirming Return: the dialog closing, the stream starting, the sink's slow start here and the
# last frame. Times RB_PATIENCE: a sanitized build does all of that several times slower and,
# late in a sanitizer stage of the whole suite, now and then stalls for 15 s or more, so there
# this bound only tells a late end from a hang.
rb_late_slack_ms() {
  echo $((4000 * RB_PATIENCE))
}

# rb_window_track_seconds SECONDS: how long to make a track whose window the test looks at:
# SECONDS for an unsanitized $RINGBEAT_BIN, 4 s more for a sanitized one. The program shows its
# window only after its start-up and only while its track plays; an unsanitized one showed it
# within 0.1 s of its first sound, a sanitized one on a loaded machine up to 3.5 s after it
# had started, and a shorter track had ended, and the window with it, within 2 ms of its map.
rb_window_track_seconds() {
  if [ -n "$(rb_sanitizer "$RINGBEAT_BIN")" ]; then echo $(($1 + 4)); else echo "$1"; fi
}

# rb_check_track_end START_NS TRACK_MS: after rb_wait_exit, checks that the program ended
# about when a track of TRACK_MS, started by the confirming key press at START_NS (wall clock,
# ns: RB_CHOSEN_NS), had played to its end: not before (an end taken for the track's, a quit
# when the window hides), nor later than rb_late_slack_ms after it (a wait for something that
# never comes). Sets RB_TRACK_END_MS (the end counted from START_NS) and prints it; on failure
# returns 1 with the reason in RB_TRACK_END_PROBLEM.
RB_TRACK_END_MS=""
RB_TRACK_END_PROBLEM=""
rb_check_track_end() {
  local start_ns=$1 track_ms=$2 early_ms=200
  # early_ms: the key press is timed just before xdotool sends it; a track cannot be heard
  # whole in less than its length after that.
  RB_TRACK_END_MS=$(((RB_EXIT_NS - start_ns) / 1000000))
  RB_TRACK_END_PROBLEM=""
  echo "track_end: ended ${RB_TRACK_END_MS} ms after the choice, track ${track_ms} ms"
  if [ "$RB_TRACK_END_MS" -lt $((track_ms - early_ms)) ]; then
    RB_TRACK_END_PROBLEM="ended ${RB_TRACK_END_MS} ms after the choice, before its ${track_ms} ms track"
  elif [ "$RB_TRACK_END_MS" -gt $((track_ms + $(rb_late_slack_ms))) ]; then
    RB_TRACK_END_PROBLEM="ended only ${RB_TRACK_END_MS} ms after the choice, track ${track_ms} ms"
  fi
  [ -z "$RB_TRACK_END_PROBLEM" ]
}

# rb_wait_exit SECONDS: waits for the program to end; sets RB_EXIT_CODE and RB_EXIT_NS. After
# SECONDS a watchdog kills the program and RB_EXIT_CODE is 124.
rb_wait_exit() {
  local seconds=$(($1 * RB_PATIENCE)) watchdog status
  rm -f "$RB_WORK/timed-out"
  (
    sleep "$seconds" &
    sleeper=$!
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    wait "$sleeper" || exit 0
    : >"$RB_WORK/timed-out"
    rb_dump_stacks "still running ${seconds} s after rb_wait_exit began"
    kill "$RB_PID" 2>/dev/null
  ) &
  watchdog=$!
  wait "$RB_PID"  # also returns the status of a program that has already ended
  status=$?
  RB_EXIT_NS=$(date +%s%N)
  kill "$watchdog" 2>/dev/null
  wait "$watchdog" 2>/dev/null
  RB_EXIT_CODE=$status
  [ -e "$RB_WORK/timed-out" ] && RB_EXIT_CODE=124
  RB_PID=""
}

# rb_running: true while the started program runs.
rb_running() {
  [ -n "$RB_PID" ] && kill -0 "$RB_PID" 2>/dev/null
}

# rb_stdout_lines: the program's stdout, one line per line (for comparisons).
rb_stdout_lines() {
  cat "$RB_WORK/stdout"
}

# rb_wait_program_window SECONDS: prints the id of a visible window of the started program
# (GTK sets _NET_WM_PID on its windows), waiting up to SECONDS for one.
rb_wait_program_window() {
  local seconds=$(($1 * RB_PATIENCE)) ids
  ids=$(timeout "$seconds" xdotool search --sync --onlyvisible --pid "$RB_PID" 2>/dev/null) || {
    rb_running || rb_fail "the program ended before it showed a window"
    rb_dump_stacks "no window of the program within ${seconds}s"
    rb_fail "no window of the program appeared within ${seconds}s"
  }
  printf '0x%x\n' "${ids%%$'\n'*}"
}

# rb_wait_window_named TITLE SECONDS: prints the id of the visible window titled exactly TITLE.
rb_wait_window_named() {
  local title=$1 seconds=$(($2 * RB_PATIENCE)) ids pattern
  pattern="^$(printf '%s' "$title" | sed 's/[][\.*^$()+?{}|]/\\&/g')\$"
  ids=$(timeout "$seconds" xdotool search --sync --onlyvisible --name "$pattern" 2>/dev/null) ||
    { rb_dump_stacks "no window titled '$title' within ${seconds}s"
      rb_fail "no window titled '$title' appeared within ${seconds}s"; }
  printf '0x%x\n' "${ids%%$'\n'*}"
}

# rb_focus WINDOW: gives WINDOW the keyboard focus (there is no window manager).
rb_focus() {
  xdotool windowfocus --sync "$1" 2>/dev/null || rb_fail "cannot focus window $1"
}

# rb_keys KEY...: presses the keys (xdotool names: Return, Escape, ctrl+l) on the focused
# window, with a short pause between them so GTK keeps up.
rb_keys() {
  xdotool key --delay 60 "$@" || rb_fail "xdotool key $*"
}

# rb_set_clipboard TEXT: makes TEXT the clipboard's content, served by xclip until the next
# call or exit.
rb_set_clipboard() {
  local text=$1
  _rb_stop_clipboard
  printf '%s' "$text" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
  _rb_clipboard_pid=$!
  rb_poll 5 _rb_clipboard_is "$text" || rb_fail "the clipboard did not take '$text'"
}

# _rb_clipboard_is TEXT: true when the clipboard holds TEXT.
_rb_clipboard_is() {
  [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]
}

_rb_stop_clipboard() {
  [ -n "$_rb_clipboard_pid" ] || return 0
  kill "$_rb_clipboard_pid" 2>/dev/null
  wait "$_rb_clipboard_pid" 2>/dev/null
  _rb_clipboard_pid=""
}

# rb_choose_file PATH [SECONDS]: in the program's open dialog, opens the location entry, pastes
# PATH and confirms it; returns once the dialog has closed, with RB_CHOSEN_NS set to the wall
# clock (ns) of the Return press that closed it. Waits up to SECONDS (default 15) for the dialog.
# GTK fetches a paste asynchronously, so under load the Return key can overtake it: if the dialog
# is still open 8 s (times RB_PATIENCE) after Return, the paste is made once more. A sanitized
# GTK can also be slow to act on a Return that did take, so before each later key the dialog is
# checked again: once it has gone, the earlier press was the choice.
rb_choose_file() {
  local path=$1 seconds=${2:-15} dialog attempt pressed_ns=""
  RB_CHOSEN_NS=""
  dialog=$(rb_wait_program_window "$seconds")
  rb_set_clipboard "$path"
  for attempt in 1 2; do
    [ -n "$pressed_ns" ] && _rb_window_gone "$dialog" && { RB_CHOSEN_NS=$pressed_ns; return 0; }
    rb_focus "$dialog"
    rb_keys ctrl+l
    sleep 0.3  # the location entry appears
    rb_keys ctrl+a ctrl+v
    sleep 0.3  # the pasted text arrives and completion settles
    [ -n "$pressed_ns" ] && _rb_window_gone "$dialog" && { RB_CHOSEN_NS=$pressed_ns; return 0; }
    pressed_ns=$(date +%s%N)
    rb_keys Return
    if ! _rb_wait_window_gone "$dialog" "$RB_STALL_S"; then
      rb_dump_stacks "the dialog still open ${RB_STALL_S} s after Return"
    fi
    if _rb_wait_window_gone "$dialog" $((8 * RB_PATIENCE)); then
      RB_CHOSEN_NS=$pressed_ns
      local closed_ms=$((($(date +%s%N) - pressed_ns) / 1000000))
      [ "$closed_ms" -lt 2000 ] || echo "rb_choose_file: the dialog closed $closed_ms ms after Return" >&2
      return 0
    fi
    echo "rb_choose_file: the dialog is still open $((8 * RB_PATIENCE)) s after Return (attempt $attempt)" >&2
  done
  rb_fail "the dialog did not take '$path'"
}

# _rb_window_gone WINDOW: true when WINDOW is destroyed or unmapped.
_rb_window_gone() {
  ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# _rb_wait_window_gone WINDOW SECONDS: true once WINDOW is destroyed or unmapped.
_rb_wait_window_gone() {
  rb_poll "$2" _rb_window_gone "$1"
}

# rb_cancel_chooser [SECONDS]: closes the program's open dialog with Escape.
rb_cancel_chooser() {
  local seconds=${1:-15} dialog
  dialog=$(rb_wait_program_window "$seconds")
  rb_focus "$dialog"
  rb_keys Escape
}

# rb_dismiss_window TITLE [SECONDS]: waits for the window titled TITLE and presses Return on it.
rb_dismiss_window() {
  local title=$1 seconds=${2:-15} box
  box=$(rb_wait_window_named "$title" "$seconds")
  rb_focus "$box"
  rb_keys Return
}

# rb_root_children: the ids of the root window's children, one a line, sorted.
rb_root_children() {
  xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | sort
}

# rb_new_viewable_windows BEFORE_FILE: the mapped children of the root that are not listed in
# BEFORE_FILE (an earlier rb_root_children): how the program's window is found, also one that
# came and went before it carried its _NET_WM_PID. Override-redirect windows (popups, menus,
# tooltips: never a program's own top-level window) are left out.
rb_new_viewable_windows() {
  local before=$1 id info
  for id in $(rb_root_children | comm -13 "$before" -); do
    info=$(xwininfo -id "$id" 2>/dev/null)
    grep -q 'Map State: IsViewable' <<<"$info" && ! grep -q 'Override Redirect State: yes' <<<"$info" &&
      echo "$id"
  done
}

# rb_wait_new_window BEFORE_FILE SECONDS: prints the id of the first new mapped child of the
# root (see rb_new_viewable_windows), waiting up to SECONDS. The program shows its window only
# while its track plays, and from its first sound to its window a sanitized program on a loaded
# machine was seen to take up to 2.1 s (0.1 s unsanitized): a shorter track can end, and the
# program with it, before the window is seen or while it is. Either way the wait fails at once
# and says so (the X server's log shows the rest) rather than waiting on for another window.
rb_wait_new_window() {
  local before=$1 seconds=$(($2 * RB_PATIENCE)) deadline ids window
  local start_ns stalled=""
  start_ns=$(date +%s%N)
  deadline=$((start_ns + seconds * 1000000000))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    ids=$(rb_new_viewable_windows "$before")
    window=${ids%%$'\n'*}
    if [ -n "$window" ]; then
      sleep 0.1  # still there a moment later: shown, not on its way out with the program
      _rb_window_gone "$window" || { echo "$window"; return 0; }
      _rb_new_window_lost "its window $window was gone again within 0.1 s of being seen"
    fi
    [ -z "$RB_PID" ] || rb_running || _rb_new_window_lost "no new window had been seen"
    # Times the patience: a sanitized program's start-up under load takes seconds by itself,
    # and gdb stops the program while it reads the stacks, which leaves a gap in its sound.
    if [ -z "$stalled" ] &&
      [ "$(date +%s%N)" -gt $((start_ns + RB_STALL_S * RB_PATIENCE * 1000000000)) ]; then
      stalled=1
      rb_dump_stacks "no new window $((RB_STALL_S * RB_PATIENCE)) s after the wait began"
    fi
    sleep 0.05
  done
  rb_dump_stacks "no new window within ${seconds}s"
  rb_fail "no new window appeared within ${seconds}s"
}

# rb_wait_window_shown BEFORE_FILE SECONDS: waits up to SECONDS until the started program has
# mapped a top-level window that BEFORE_FILE (an earlier rb_root_children) does not list, and
# prints its id, whether or not the window is still there: for a test that needs to know that
# the window came, not to look at it. Its track may end, and the window go with it, within
# milliseconds of its coming (see rb_wait_new_window); the X server's window log still has
# it. Without the log (no WINDOW_LOG) this is rb_wait_new_window.
rb_wait_window_shown() {
  local before=$1 seconds=$(($2 * RB_PATIENCE)) deadline window pid mark ended=""
  [ -s "$RB_WORK/windows.log" ] || { rb_wait_new_window "$@"; return; }
  pid=$(cat "$RB_WORK/program.pid")
  mark=$(cat "$RB_WORK/windows.mark" 2>/dev/null || echo 0)
  deadline=$(($(date +%s%N) + seconds * 1000000000))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    # create: WALL_NS create ID GEOMETRY or=N pid PID NAME; map: WALL_NS map ID
    window=$(tail -n +$((mark + 1)) "$RB_WORK/windows.log" | awk -v pid="$pid" -v before="$before" '
      BEGIN { while ((getline id <before) > 0) old[id] = 1 }
      $2 == "create" && $5 == "or=0" && $7 == pid && !($3 in old) { mine[$3] = 1 }
      $2 == "map" && ($3 in mine) { print $3; exit }')
    [ -n "$window" ] && { echo "$window"; return 0; }
    # Once the program has ended, the log gets one more look: it may lag the end a little.
    [ -n "$ended" ] && _rb_new_window_lost "it had shown no new window"
    kill -0 "$pid" 2>/dev/null || { ended=1; sleep 0.2; continue; }
    sleep 0.05
  done
  rb_dump_stacks "no new window within ${seconds}s"
  rb_fail "no new window appeared within ${seconds}s"
}

# _rb_new_window_lost WHAT: fails rb_wait_new_window, whose window is gone (WHAT), saying
# whether the program had ended and when, and with what it last wrote.
_rb_new_window_lost() {
  local since=""
  [ -n "$RB_CHOSEN_NS" ] && since=" $((($(date +%s%N) - RB_CHOSEN_NS) / 1000000)) ms after the choice"
  if [ -z "$RB_PID" ] || rb_running; then
    rb_dump_stacks "$1"
    rb_fail "$1, while the program runs"
  fi
  echo "--- program stderr (last lines, GTK's settings noise left out):" >&2
  grep -v -e 'dconf' -e '^$' "$RB_WORK/stderr" 2>/dev/null | tail -n 20 >&2
  rb_fail "the program (pid $RB_PID) had ended$since and $1: its track ended before" \
    "its window could be looked at (a test that looks at the window needs a track that" \
    "outlasts the program's start-up)"
}

# rb_window_geometry WINDOW: prints "WIDTHxHEIGHT+X+Y", the position counted on the screen.
rb_window_geometry() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
    END { printf "%sx%s+%s+%s\n", w, h, x, y }'
}

# rb_window_title WINDOW: prints the window's title (WM_NAME, without xprop's quotes); fails
# when the window has no title at all, which xwininfo cannot tell from an empty one.
rb_window_title() {
  local line
  line=$(xprop -id "$1" WM_NAME | grep '^WM_NAME(') || return 1
  line=${line#*) = }
  line=${line#\"}
  printf '%s\n' "${line%\"}"
}

# The rest of the helpers, in files of their own; the sound servers' and the bus's starters
# (sound-servers.sh) and rb_poll (poll.sh) with them.
. "$_rb_lib_dir/poll.sh"
. "$_rb_lib_dir/sound-servers.sh"
. "$_rb_lib_dir/watch.sh"
. "$_rb_lib_dir/servers.sh"
