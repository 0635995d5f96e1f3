#!/usr/bin/env bash
# What the file carries from the song besides the picture: its tags through every container,
# a 24-bit FLAC bit for bit through .mkv, 5.1 AAC close to its source, square pixels,
# both streams default, and audio and video starting together at 0.
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/render_common.sh"
: "${SIGNAL_MATCH:?}" "${MUSIC_SNR:?}"

"$SIGNAL_MATCH" generate "$RB_WORK/noise.wav" 1.5 --rate 48000 --channels 2 >/dev/null ||
  rb_fail "no test signal"
# A 24-bit master with tags in several scripts: its low 8 bits are not zero.
ffmpeg -nostdin -v error -i "$RB_WORK/noise.wav" -af "volume=0.7" -c:a flac -sample_fmt s32 \
  -metadata title="Ringsång" -metadata artist="Ἀρτίστ" -metadata album="アルバム" \
  -metadata date=2024 -metadata track=7 "$RB_WORK/song.flac" || rb_fail "no 24-bit track"
[ "$(probe "$RB_WORK/song.flac" stream=bits_per_raw_sample)" = 24 ] || rb_fail "the source is not 24-bit"

# tag value: what ffprobe shows of the file's own tags (Matroska spells some in capitals).
tag() { ffprobe -v error -show_entries format_tags -of default=noprint_wrappers=1 "$1" |
  awk -F= -v k="$2" 'tolower($1) == "tag:" k { sub(/^[^=]*=/, ""); print; exit }'; }

for ext in mp4 mkv webm; do
  out="$RB_WORK/song.$ext"
  render --size 320x180 --fps 25 "$RB_WORK/song.flac" "$out"
  [ "$RENDER_CODE" = 0 ] || rb_fail "$ext: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
  for pair in "title=Ringsång" "artist=Ἀρτίστ" "album=アルバム" "date=2024" "track=7"; do
    [ "$(tag "$out" "${pair%%=*}")" = "${pair#*=}" ] ||
      rb_fail "$ext: tag ${pair%%=*} is '$(tag "$out" "${pair%%=*}")', not '${pair#*=}'"
  done
  [ "$(probe "$out" stream=sample_aspect_ratio | head -n1)" = 1:1 ] ||
    rb_fail "$ext: sample aspect ratio $(probe "$out" stream=sample_aspect_ratio | head -n1)"
  [ "$(probe "$out" stream_disposition=default | paste -sd,)" = 1,1 ] ||
    rb_fail "$ext: default flags $(probe "$out" stream_disposition=default | paste -sd,)"
  # Where each stream's first sound or picture is presented: its first decoded frame's time,
  # after the decoder has skipped what the container marks as pre-roll or priming.
  first() { ffprobe -v error -select_streams "$1" -show_frames -read_intervals '%+0.5' \
    -show_entries frame=pts_time -of default=noprint_wrappers=1:nokey=1 "$out" | head -n1; }
  video_start=$(first v)
  audio_start=$(first a)
  awk -v v="$video_start" -v a="$audio_start" 'BEGIN { exit !(v == 0 && a == 0) }' ||
    rb_fail "$ext: video starts at $video_start s, audio at $audio_start s"
  echo "$ext: tags, square pixels, default streams, both starting at 0: ok"
done

# The .mp4's movie time scale is the audio's rate, so the audio's edit list is exact.
mvhd_scale=$(od -An -tx1 -v "$RB_WORK/song.mp4" | tr -d ' \n' |
  grep -o '6d766864.\{48\}' | head -n1 | cut -c 33-40)
[ -n "$mvhd_scale" ] && [ $((16#$mvhd_scale)) = 48000 ] ||
  rb_fail "mp4: movie time scale ${mvhd_scale:+$((16#$mvhd_scale))}, not 48000"
echo "mp4: movie time scale 48000: ok"

# 24 bits in, the same 24 bits out of .mkv.
[ "$(probe "$RB_WORK/song.mkv" stream=bits_per_raw_sample | tail -n1)" = 24 ] ||
  rb_fail "mkv: FLAC of $(probe "$RB_WORK/song.mkv" stream=bits_per_raw_sample | tail -n1) bits"
ffmpeg -nostdin -v error -i "$RB_WORK/song.flac" -f s32le -y "$RB_WORK/source.s32"
ffmpeg -nostdin -v error -i "$RB_WORK/song.mkv" -map 0:a -f s32le -y "$RB_WORK/mkv.s32"
cmp -s "$RB_WORK/source.s32" "$RB_WORK/mkv.s32" || rb_fail "mkv: the 24-bit samples changed"
echo "mkv: 24-bit FLAC bit for bit: ok"

# Six channels of AAC: a rate for each of them, not one for all, so a mixed surround song
# (a different part on every channel) keeps its waveform on every channel.
"$MUSIC_SNR" generate "$RB_WORK/surround.wav" 4 || rb_fail "no 5.1 signal"
render --size 320x180 --fps 25 "$RB_WORK/surround.wav" "$RB_WORK/surround.mp4"
[ "$RENDER_CODE" = 0 ] || rb_fail "5.1: exit $RENDER_CODE: $(cat "$RB_WORK/stderr")"
ffmpeg -nostdin -v error -i "$RB_WORK/surround.mp4" -map 0:a -c:a pcm_s16le -y "$RB_WORK/surround-aac.wav" ||
  rb_fail "5.1: cannot decode the AAC"
snr=$("$MUSIC_SNR" compare "$RB_WORK/surround.wav" "$RB_WORK/surround-aac.wav" 22) ||
  rb_fail "5.1 AAC below 22 dB SNR: $(echo $snr)"
echo "5.1 AAC $(echo "$snr" | tail -n1): ok"
