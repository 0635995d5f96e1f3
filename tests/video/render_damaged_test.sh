#!/usr/bin/env bash
# Damaged tracks through ringbeat-render: a FLAC whose middle is overwritten with noise, and one
# cut in half. The window plays each for the track's whole length (what decodes, then silence),
# so the rendered file's video and its audio both last the track's length as well, frame for
# frame as the intact track's render.
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/render_common.sh"

corpus=$RB_WORK/corpus
bash "$(dirname "$0")/../hardening/make_bad_corpus.sh" "$corpus" 6 >"$RB_WORK/corpus.log" 2>&1 ||
  rb_fail "no damaged files: $(tail -n 3 "$RB_WORK/corpus.log")"
fps=25
length_frames=$(probe "$corpus/tone.flac" stream=duration_ts)
rate=$(probe "$corpus/tone.flac" stream=sample_rate)
[ -n "$length_frames" ] && [ -n "$rate" ] || rb_fail "the intact track has no length"
expected_video=$(( (length_frames * fps + rate - 1) / rate ))

failures=()
for name in tone corrupt-middle truncated-half; do
  out=$RB_WORK/$name.mkv
  render --size 160x90 --fps "$fps" "$corpus/$name.flac" "$out"
  if [ "$RENDER_CODE" != 0 ]; then
    failures+=("$name: exit $RENDER_CODE: $(tail -n 2 "$RB_WORK/stderr" | paste -sd' ')")
    continue
  fi
  video=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
    -of csv=p=0 "$out")
  # The audio's frames as written (FLAC in .mkv: lossless, at the track's own rate).
  audio=$(( $(ffmpeg -nostdin -v error -i "$out" -map 0:a -ac 1 -f s16le - | wc -c) / 2 ))
  echo "$name: $video video frames (want $expected_video), $audio audio frames (want $length_frames)"
  [ "$video" = "$expected_video" ] || failures+=("$name: $video video frames, not $expected_video")
  [ "$audio" = "$length_frames" ] || failures+=("$name: $audio audio frames, not $length_frames")
done
[ ${#failures[@]} -eq 0 ] || rb_fail "$(printf '%s; ' "${failures[@]}")"
echo "ok"
