# rb_poll: the one polling loop of the shell tests and the test environment. Sourced by
# tests/lib/e2e.sh and scripts/sound-servers.sh (and so by scripts/with-test-env.sh).

# rb_poll [-i INTERVAL_S] SECONDS COMMAND [ARGS...]: runs COMMAND until it succeeds, every
# INTERVAL_S (default 0.05) s for SECONDS s (fractions allowed) of wall-clock time; its last
# try comes after SECONDS, however slow the command. Returns 0 as soon as COMMAND does, 1 when
# it never did. COMMAND runs in this shell (a function may set variables) with the caller's
# redirections; for a condition that must become false, poll `rb_not COMMAND`.
rb_poll() {
  local interval=0.05 seconds deadline_us
  if [ "${1:-}" = -i ]; then
    interval=$2
    shift 2
  fi
  seconds=${1:?usage: rb_poll [-i INTERVAL_S] SECONDS COMMAND [ARGS...]}
  shift
  [ $# -gt 0 ] || { echo "rb_poll: no command" >&2; return 2; }
  # Microseconds, from bash's own clock (no process per try) and a decimal number of seconds.
  local whole=${seconds%%.*} fraction=0
  [[ $seconds == *.* ]] && fraction=${seconds#*.}
  fraction=${fraction}000000
  deadline_us=$((${EPOCHREALTIME/./} + ${whole:-0} * 1000000 + 10#${fraction:0:6}))
  while :; do
    "$@" && return 0
    [ "${EPOCHREALTIME/./}" -lt "$deadline_us" ] || return 1
    sleep "$interval"
  done
}

# rb_not COMMAND [ARGS...]: true when COMMAND fails, for rb_poll to wait for a condition's end.
rb_not() {
  ! "$@"
}
