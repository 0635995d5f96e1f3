#!/usr/bin/env bash
# Runs that cannot play refuse with the notice "Chybný nebo žádný soubor" (no text, one
# OK button), open no window and still exit 0: the dialog cancelled, a text file named .mp3, no
# sound server, no display.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
[ -n "${RINGBEAT_BIN:-}" ] || rb_fail "RINGBEAT_BIN is not set (ringbeat not built)"
: "${SIGNAL_MATCH:?}" "${WIDGET_DUMP:?}"

notice="Chybný nebo žádný soubor"
"$SIGNAL_MATCH" generate "$RB_WORK/good.wav" 1 || rb_fail "generate"
printf 'these are notes, not audio\n' >"$RB_WORK/notes.mp3"
# No sound server: none named, an empty runtime folder, and none may be spawned.
mkdir -m 700 "$RB_WORK/empty-runtime"
printf 'autospawn = no\n' >"$RB_WORK/no-autospawn.conf"
no_server=(-u PULSE_SERVER "XDG_RUNTIME_DIR=$RB_WORK/empty-runtime"
  "PULSE_CLIENTCONFIG=$RB_WORK/no-autospawn.conf")

# The codes are audio/engine.h's: a file that did not open leaves handle 0, which the play call
# answers with 6 (no such stream); without a sound server the engine does not start (3), and
# every later call answers 1 (not started).
# case | environment: desktop, no_server or no_display | dialog: escape or a file to pick,
# none where there is no display | stdout, the two lines
cases=(
  "cancelled|desktop|escape|0 6"
  "text file named .mp3|desktop|$RB_WORK/notes.mp3|0 6"
  "no sound server|no_server|$RB_WORK/good.wav|3 1"
  "no display|no_display|none|0 6"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name env_name dialog want_stdout <<<"$entry"
  case $env_name in
    no_server) env_args=("${no_server[@]}") ;;
    no_display) env_args=(-u DISPLAY) ;;
    *) env_args=() ;;
  esac
  errors=()
  rm -f "$RB_WORK/widgets"
  rb_start "${env_args[@]}" "GTK_MODULES=$WIDGET_DUMP" "RB_WIDGET_DUMP=$RB_WORK/widgets" \
    "$RINGBEAT_BIN"
  if [ "$dialog" != none ]; then
    rb_wait_program_window 15 >/dev/null
    rb_root_children >"$RB_WORK/before"
    if [ "$dialog" = escape ]; then rb_cancel_chooser; else rb_choose_file "$dialog"; fi
    box=$(rb_wait_window_named "$notice" 10)
    sleep 0.3  # a window opened against the refusal would show by now
    new_windows=$(rb_new_viewable_windows "$RB_WORK/before" | tr '\n' ' ')
    [ "$new_windows" = "$box " ] || errors+=("new windows: $new_windows(want only the notice)")
    rb_running || errors+=("ended before the notice was dismissed")
    rb_focus "$box"
    rb_keys Return
    # What the notice showed (widget_dump): no text, one OK button.
    shown=$(sed -n "/^window $notice\$/,/^window /{/^window /d;p}" "$RB_WORK/widgets" 2>/dev/null)
    [ "$shown" = "button _OK" ] || errors+=("the notice shows '$(tr '\n' ';' <<<"$shown")', want only an OK button")
  fi
  rb_wait_exit 10
  mapfile -t lines <"$RB_WORK/stdout"
  [ ${#lines[@]} -eq 2 ] || errors+=("stdout has ${#lines[@]} lines: ${lines[*]}")
  [ "${lines[*]}" = "$want_stdout" ] || errors+=("stdout '${lines[*]}', want '$want_stdout'")
  [ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
  if [ "$dialog" = none ]; then
    grep -qxF "$notice" "$RB_WORK/stderr" || errors+=("no notice line on stderr")
  fi
  rb_case_report "case '$name'" "${lines[*]}" "$RB_WORK/stderr"
done
[ "$failures" -eq 0 ] || rb_fail "$failures refusal case(s) failed"
