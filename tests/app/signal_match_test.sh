#!/usr/bin/env bash
# signal_match finds the test signal in a recording that holds it whole, and refuses one with a
# dropout, an inserted gap, sound in the silent lead-in, a missing tail, half the level, or no
# signal at all.
# Needs no display or sound server.
set -uo pipefail
: "${SIGNAL_MATCH:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$SIGNAL_MATCH" generate "$work/source.wav" 2 || { echo "FAIL: generate" >&2; exit 1; }
tail -c +45 "$work/source.wav" >"$work/pcm"  # the samples after the 44-byte header
head -c 88200 /dev/zero >"$work/lead"       # 1 s of silence before the signal, as recorded
bytes=$(stat -c %s "$work/pcm")
half=$((bytes / 2))

recording() {  # NAME: writes the recording $work/NAME.raw for one case
  case $1 in
    whole) cat "$work/lead" "$work/pcm" "$work/lead" ;;
    dropout) # 5 ms lost in the middle
      cat "$work/lead"; head -c "$half" "$work/pcm"; tail -c +$((half + 440 + 1)) "$work/pcm"
      cat "$work/lead" ;;
    gap) # 5 ms of silence inserted in the middle
      cat "$work/lead"; head -c "$half" "$work/pcm"; head -c 440 /dev/zero
      tail -c +$((half + 1)) "$work/pcm"; cat "$work/lead" ;;
    noisy_lead) # sound where the source has its silent lead-in
      cat "$work/lead"; tail -c +8821 "$work/pcm" | head -c 8820; tail -c +8821 "$work/pcm"
      cat "$work/lead" ;;
    cut) cat "$work/lead"; head -c $((bytes - 8820)) "$work/pcm" ;;  # the last 50 ms missing
    silence) cat "$work/lead" "$work/lead" "$work/lead" ;;
    half_scale) # all there, at half the level
      cat "$work/lead" "$work/pcm" "$work/lead" | ffmpeg -nostdin -v error -f s16le -ar 44100 \
        -ac 1 -i - -af volume=0.5 -f s16le - ;;
  esac >"$work/$1.raw"
}

# case | expected exit code of compare | expected lag in frames (whole only)
cases=("whole|0|44100" "dropout|1|" "gap|1|" "noisy_lead|1|" "cut|1|" "silence|1|"
  "half_scale|1|")
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name want_rc want_lag <<<"$entry"
  recording "$name"
  out=$("$SIGNAL_MATCH" compare "$work/source.wav" "$work/$name.raw")
  rc=$?
  lag=$(sed -n 's/^lag=//p' <<<"$out")
  if [ "$rc" != "$want_rc" ] || { [ -n "$want_lag" ] && [ "$lag" != "$want_lag" ]; }; then
    echo "case '$name': exit $rc (want $want_rc), lag '$lag' (want '$want_lag')"$'\n'"$out" >&2
    failures=$((failures + 1))
  else
    echo "case '$name': ok ($(grep -E '^(min_corr|match)=' <<<"$out" | tr '\n' ' '))"
  fi
done
[ "$failures" -eq 0 ] || { echo "FAIL: $failures case(s)" >&2; exit 1; }
