#!/usr/bin/env bash
# signal_match finds the test signal in a recording that holds it whole, and refuses one with a
# dropout, an inserted gap, sound in the silent lead-in, a missing tail, half the level, or no
# signal at all.
# Channel by channel: it finds every channel of a 6-channel source, also resampled or in
# another order when told, and refuses channels swapped, a channel holding part of another, a
# channel late by a few samples, and a recording at another rate than the one given.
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

# Several channels, the recordings made with ffmpeg from a 6-channel source at 48 kHz.
"$SIGNAL_MATCH" generate "$work/six.wav" 2 --rate 48000 --channels 6 ||
  { echo "FAIL: generate 6 channels" >&2; exit 1; }
all="c0=c0|c1=c1|c2=c2|c3=c3|c4=c4|c5=c5"
# case | ffmpeg audio filter | compare options | expected exit code
multi_cases=(
  "whole|pan=6c|$all|--channels 6|0"
  "another order, told|pan=6c|c0=c4|c1=c5|c2=c0|c3=c1|c4=c2|c5=c3|--channels 6 --map 4,5,0,1,2,3|0"
  "resampled to 44.1 kHz|aresample=44100|--channels 6 --rate 44100|0"
  "two channels swapped|pan=6c|c0=c1|c1=c0|c2=c2|c3=c3|c4=c4|c5=c5|--channels 6|1"
  "part of another channel|pan=6c|c0=c0+0.25*c3|c1=c1|c2=c2|c3=c3|c4=c4|c5=c5|--channels 6|1"
  "one channel 5 samples late|adelay=0|0|0|0|0|5S|--channels 6|1"
  "recorded at 44.1 kHz, told 43.5|aresample=44100|--channels 6 --rate 43500|1"
)
for entry in "${multi_cases[@]}"; do
  name=${entry%%|*}
  rest=${entry#*|}
  want_rc=${rest##*|}
  rest=${rest%|*}
  options=${rest##*|}
  filter=${rest%|*}
  ffmpeg -v error -y -i "$work/six.wav" -af "$filter" -f s16le "$work/multi.raw" ||
    { echo "FAIL: ffmpeg for case '$name'" >&2; exit 1; }
  # shellcheck disable=SC2086  # the options are words
  out=$("$SIGNAL_MATCH" compare "$work/six.wav" "$work/multi.raw" $options)
  rc=$?
  if [ "$rc" != "$want_rc" ]; then
    echo "case '$name': exit $rc (want $want_rc)"$'\n'"$out" >&2
    failures=$((failures + 1))
  else
    echo "case '$name': ok ($(grep -E '^(lag_spread|max_cross_corr|match)=' <<<"$out" | tr '\n' ' '))"
  fi
done
[ "$failures" -eq 0 ] || { echo "FAIL: $failures case(s)" >&2; exit 1; }
