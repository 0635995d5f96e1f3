#!/usr/bin/env bash
# Runs that cannot play refuse with the notice "Chybný nebo žádný soubor", open no window and
# still exit 0: the dialog cancelled, a text file named .mp3, no sound server, no display.
. "$(dirname "$0")/lib.sh"
rb_require_test_env
[ -n "${RINGBEAT_BIN:-}" ] || rb_fail "RINGBEAT_BIN is not set (ringbeat not built)"
: "${SIGNAL_MATCH:?}"

notice="Chybný nebo žádný soubor"
"$SIGNAL_MATCH" generate "$RB_WORK/good.wav" 1 || rb_fail "generate"
printf 'these are notes, not audio\n' >"$RB_WORK/notes.mp3"
# No sound server: none named, an empty runtime folder, and none may be spawned.
mkdir -m 700 "$RB_WORK/empty-runtime"
printf 'autospawn = no\n' >"$RB_WORK/no-autospawn.conf"
no_server=(-u PULSE_SERVER "XDG_RUNTIME_DIR=$RB_WORK/empty-runtime"
  "PULSE_CLIENTCONFIG=$RB_WORK/no-autospawn.conf")

# case | environment: desktop, no_server or no_display | dialog: escape or a file to pick,
# none where there is no display | first line: 0 or nonzero
cases=(
  "cancelled|desktop|escape|0"
  "text file named .mp3|desktop|$RB_WORK/notes.mp3|0"
  "no sound server|no_server|$RB_WORK/good.wav|nonzero"
  "no display|no_display|none|0"
)

check_code() {  # WANT VALUE: is VALUE "0" or a non-zero integer as wanted?
  [[ $2 =~ ^-?[0-9]+$ ]] || return 1
  if [ "$1" = 0 ]; then [ "$2" = 0 ]; else [ "$2" != 0 ]; fi
}

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name env_name dialog want_first <<<"$entry"
  case $env_name in
    no_server) env_args=("${no_server[@]}") ;;
    no_display) env_args=(-u DISPLAY) ;;
    *) env_args=() ;;
  esac
  errors=()
  rb_start "${env_args[@]}" "$RINGBEAT_BIN"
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
  fi
  rb_wait_exit 10
  mapfile -t lines <"$RB_WORK/stdout"
  [ ${#lines[@]} -eq 2 ] || errors+=("stdout has ${#lines[@]} lines: ${lines[*]}")
  check_code "$want_first" "${lines[0]:-}" || errors+=("first line '${lines[0]:-}'")
  check_code nonzero "${lines[1]:-}" || errors+=("second line '${lines[1]:-}'")
  [ "$RB_EXIT_CODE" = 0 ] || errors+=("exit code $RB_EXIT_CODE")
  if [ "$dialog" = none ]; then
    grep -qxF "$notice" "$RB_WORK/stderr" || errors+=("no notice line on stderr")
  fi
  if [ ${#errors[@]} -gt 0 ]; then
    echo "case '$name': $(printf '%s; ' "${errors[@]}")" >&2
    echo "--- stderr:" >&2
    cat "$RB_WORK/stderr" >&2
    failures=$((failures + 1))
  else
    echo "case '$name': ok (${lines[*]})"
  fi
done
[ "$failures" -eq 0 ] || rb_fail "$failures refusal case(s) failed"
