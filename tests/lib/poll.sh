# rb_poll: the one polling loop of the shell tests and the test environment. Sourced by
# tests/lib/e2e.sh and tests/lib/sound-servers.sh (and so by scripts/with-test-env.sh).

# rb_poll [-i INTERVAL_S] SECONDS COMMAND [ARGS...]: runs COMMAND until it succeeds, pausing
# INTERVAL_S (default 0.05) s between tries. It gives up (returns 1) only once SECONDS s
# (fractions allowed) of wall-clock time have passed and it has tried SECONDS / INTERVAL_S
# times: on a loaded machine a slow command still gets all its tries, as a loop of that many
# tries would. Returns 0 as soon as COMMAND does. COMMAND runs in this shell (a function may
# set variables) with the caller's redirections; for a condition that must become false, poll
# `rb_not COMMAND`.
rb_poll() {
  # Its locals are prefixed: COMMAND sees them by bash's dynamic scope, and a caller's
  # variable of the same name would be hidden from it.
  local _rb_poll_interval=0.05 _rb_poll_seconds
  if [ "${1:-}" = -i ]; then
    _rb_poll_interval=$2
    shift 2
  fi
  _rb_poll_seconds=${1:?usage: rb_poll [-i INTERVAL_S] SECONDS COMMAND [ARGS...]}
  shift
  [ $# -gt 0 ] || { echo "rb_poll: no command" >&2; return 2; }
  local _rb_poll_seconds_us _rb_poll_interval_us _rb_poll_deadline_us
  local _rb_poll_tries=0 _rb_poll_least_tries
  _rb_poll_seconds_us=$(_rb_poll_us "$_rb_poll_seconds")
  _rb_poll_interval_us=$(_rb_poll_us "$_rb_poll_interval")
  _rb_poll_least_tries=$((_rb_poll_interval_us > 0 ? _rb_poll_seconds_us / _rb_poll_interval_us : 1))
  # bash's own clock: no process per try.
  _rb_poll_deadline_us=$((${EPOCHREALTIME/./} + _rb_poll_seconds_us))
  while :; do
    "$@" && return 0
    _rb_poll_tries=$((_rb_poll_tries + 1))
    [ "$_rb_poll_tries" -lt "$_rb_poll_least_tries" ] ||
      [ "${EPOCHREALTIME/./}" -lt "$_rb_poll_deadline_us" ] || return 1
    sleep "$_rb_poll_interval"
  done
}

# _rb_poll_us SECONDS: a decimal number of seconds in whole microseconds.
_rb_poll_us() {
  local whole=${1%%.*} fraction=0
  [[ $1 == *.* ]] && fraction=${1#*.}
  fraction=${fraction}000000
  echo $((10#${whole:-0} * 1000000 + 10#${fraction:0:6}))
}

# rb_not COMMAND [ARGS...]: true when COMMAND fails, for rb_poll to wait for a condition's end.
rb_not() {
  ! "$@"
}
