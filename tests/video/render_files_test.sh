#!/usr/bin/env bash
# The files ringbeat-render writes, read back: each container's streams, frame size and rate,
# durations within one frame of the track, the audio back at lag 0 (bit-exact in .mkv), and the
# same decoded frames from two runs and from one drawing thread or several.
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/render_common.sh"
: "${SIGNAL_MATCH:?}"

fps=25
# 2.37 s: no whole number of frames, so the last frame only partly covers the track.
"$SIGNAL_MATCH" generate "$RB_WORK/noise.wav" 2.37 >/dev/null || rb_fail "no test signal"
track_samples=$(probe "$RB_WORK/noise.wav" stream=duration_ts)
expected_frames=$(( (track_samples * fps + 44099) / 44100 ))

# container ; video codec ; audio codec
cases=("mp4;h264;aac" "mkv;h264;flac" "webm;vp9;opus")
for c in "${cases[@]}"; do
  IFS=';' read -r ext vcodec acodec <<<"$c"
  out="$RB_WORK/clip.$ext"
  render --size 320x180 --fps "$fps" "$RB_WORK/noise.wav" "$out"
  [ "$RENDER_CODE" = 0 ] || rb_fail "$ext: exit $RENDER_CODE"
  grep -q "wrote '$out': $expected_frames frames, 320x180 at $fps fps" "$RB_WORK/stderr" ||
    rb_fail "$ext: no summary line"
  [ "$(probe "$out" stream=codec_type,codec_name | paste -sd,)" = "$vcodec,video,$acodec,audio" ] ||
    rb_fail "$ext: streams are $(probe "$out" stream=codec_type,codec_name | paste -sd,)"
  [ "$(probe "$out" stream=width,height,pix_fmt,r_frame_rate | head -n4 | paste -sd,)" = \
    "320,180,yuv420p,$fps/1" ] || rb_fail "$ext: video is $(probe "$out" stream=width,height,pix_fmt,r_frame_rate | paste -sd,)"
  frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
    -of csv=p=0 "$out")
  [ "$frames" = "$expected_frames" ] || rb_fail "$ext: $frames frames, not $expected_frames"

  # Both streams last the track's length within one frame (the container's own figures).
  ffmpeg -nostdin -v error -i "$out" -map 0:v -f null - -map 0:a -ac 1 -ar 44100 -f s16le \
    "$RB_WORK/audio.raw" -y || rb_fail "$ext: cannot decode"
  video_s=$(ffprobe -v error -select_streams v -show_entries packet=pts_time,duration_time \
    -of csv=p=0 "$out" | sort -t, -g -k1 | tail -n1 | awk -F, '{ print $1 + $2 }')
  audio_samples=$(( $(stat -c %s "$RB_WORK/audio.raw") / 2 ))
  awk -v v="$video_s" -v a="$audio_samples" -v n="$track_samples" -v f="$fps" 'BEGIN {
    t = n / 44100; exit !(v >= t && v - t < 1 / f && (a - n) ^ 2 < (44100 / f) ^ 2) }' ||
    rb_fail "$ext: video ends at $video_s s, audio has $audio_samples samples; the track $track_samples"

  # The audio at lag 0: the very samples in .mkv, the same signal in the lossy ones.
  if [ "$ext" = mkv ]; then
    ffmpeg -nostdin -v error -i "$RB_WORK/noise.wav" -f s16le -y "$RB_WORK/source.raw"
    cmp -s "$RB_WORK/source.raw" "$RB_WORK/audio.raw" || rb_fail "mkv: the audio is not the track's"
  else
    "$SIGNAL_MATCH" compare "$RB_WORK/noise.wav" "$RB_WORK/audio.raw" >"$RB_WORK/match" ||
      rb_fail "$ext: the audio does not match: $(paste -sd' ' "$RB_WORK/match")"
    grep -qx 'lag=0' "$RB_WORK/match" || rb_fail "$ext: audio $(grep lag= "$RB_WORK/match")"
  fi
  echo "$ext: $frames frames, video ${video_s} s, $audio_samples audio samples: ok"
done

# Frames drawn side by side are the frames drawn one at a time: the same decoded frames from
# one drawing thread and from several, for plain and multisampled pixels.
for antialias in 0 4; do
  for jobs in 1 3; do
    render --size 320x180 --fps "$fps" --antialias $antialias --jobs $jobs --overwrite \
      "$RB_WORK/noise.wav" "$RB_WORK/jobs.mkv"
    [ "$RENDER_CODE" = 0 ] || rb_fail "--jobs $jobs: exit $RENDER_CODE"
    ffmpeg -nostdin -v error -i "$RB_WORK/jobs.mkv" -map 0:v -f framemd5 "$RB_WORK/jobs$jobs"
  done
  cmp -s "$RB_WORK/jobs1" "$RB_WORK/jobs3" ||
    rb_fail "--antialias $antialias: three drawing threads decode unlike one"
done
echo "one drawing thread and three decode alike"

# --preset reaches x264, which names its settings in the stream: ultrafast turns CABAC off,
# the default (medium) keeps it on.
for c in "ultrafast;cabac=0" "medium;cabac=1"; do
  IFS=';' read -r preset expected <<<"$c"
  render --size 320x180 --fps "$fps" --preset "$preset" --overwrite "$RB_WORK/noise.wav" \
    "$RB_WORK/preset.mkv"
  [ "$RENDER_CODE" = 0 ] || rb_fail "--preset $preset: exit $RENDER_CODE"
  found=$(grep -a -o 'cabac=[01]' "$RB_WORK/preset.mkv" | head -n1)
  [ "$found" = "$expected" ] || rb_fail "--preset $preset: the stream says '$found', not $expected"
done
echo "--preset reaches the encoder"

# x264's threads, which it names in the stream too: one per CPU the process may use (two
# under taskset, whatever the machine has), or --encoder-threads.
for c in "taskset -c 0-1;;threads=2" ";--encoder-threads 3;threads=3"; do
  IFS=';' read -r wrapper option expected <<<"$c"
  # shellcheck disable=SC2086  # the wrapper and the option are words or nothing
  $wrapper "$RENDER_BIN" --size 320x180 --fps "$fps" $option --overwrite "$RB_WORK/noise.wav" \
    "$RB_WORK/threads.mkv" </dev/null >/dev/null 2>"$RB_WORK/stderr" || rb_fail "${wrapper:-$option}: $(cat "$RB_WORK/stderr")"
  found=$(grep -a -o ' threads=[0-9]*' "$RB_WORK/threads.mkv" | head -n1)
  [ "$found" = " $expected" ] || rb_fail "${wrapper:-$option}: the stream says '$found', not $expected"
done
echo "the encoder's threads follow the CPUs the process may use, or --encoder-threads"

# Two runs, the same decoded frames (every stage: analysis, drawing, encoder threads).
for ext in mp4 webm; do
  for run in 1 2; do
    render --size 320x180 --fps "$fps" --overwrite "$RB_WORK/noise.wav" "$RB_WORK/again.$ext"
    [ "$RENDER_CODE" = 0 ] || rb_fail "$ext run $run: exit $RENDER_CODE"
    ffmpeg -nostdin -v error -i "$RB_WORK/again.$ext" -map 0:v -f framemd5 "$RB_WORK/frames$run"
  done
  cmp -s "$RB_WORK/frames1" "$RB_WORK/frames2" || rb_fail "$ext: two runs decode differently"
done
echo "two runs decode alike"
