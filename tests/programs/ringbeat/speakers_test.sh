#!/usr/bin/env bash
# Every channel of a file on its own speaker, at the file's own pace and pitch. The engine plays
# files to null sinks of this test's own (so the shared test sink is never touched), each
# sink's monitor is recorded at the sink's own rate and channel count, and signal_match checks
# that every recorded channel holds its own source channel at one lag in every 10 ms block, and
# no other channel:
#  - 5.1 and 7.1, lossless (FLAC) and lossy (Opus), on sinks with 6 and 8 channels, the 8
#    channels in an order other than the file's;
#  - a 5.1 file on a stereo sink: front-left and front-right land left and right (the server's
#    downmix adds the quieter other channels);
#  - 22.05, 48 and 96 kHz files on a stereo sink, resampled by the server to its rate.
. "$(dirname "$0")/../../lib/e2e.sh"
rb_require_test_env
: "${PLAY_PROBE:?}" "${SIGNAL_MATCH:?}"
command -v ffmpeg >/dev/null || rb_fail "ffmpeg is missing (scripts/install-deps.sh test)"

seconds=2
songs=$RB_WORK/songs
mkdir -p "$songs"

# make_file NAME RATE CHANNELS LAYOUT CODEC [GAINS]: writes $songs/NAME (LAYOUT as FFmpeg names
# it, CODEC flac, libopus or wav) and prints the WAV its channels are checked against: the
# source itself, or the lossy file decoded.
make_file() {
  local name=$1 rate=$2 channels=$3 layout=$4 codec=$5 gains=${6:-} map c
  local source=$songs/$name.source.wav gain_args=()
  [ -n "$gains" ] && gain_args=(--gains "$gains")
  "$SIGNAL_MATCH" generate "$source" "$seconds" --rate "$rate" --channels "$channels" \
    "${gain_args[@]}" || rb_fail "generate $name"
  map=0
  for ((c = 1; c < channels; c++)); do map+="|$c"; done
  case $codec in
    wav) cp "$source" "$songs/$name" ;;
    flac) ffmpeg -v error -y -i "$source" -af "channelmap=map=$map:channel_layout=$layout" \
      -c:a flac "$songs/$name" ;;
    libopus) ffmpeg -v error -y -i "$source" -af "channelmap=map=$map:channel_layout=$layout" \
      -c:a libopus -b:a $((96 * channels))k "$songs/$name" ;;
  esac || rb_fail "encode $name"
  if [ "$codec" = libopus ]; then
    ffmpeg -v error -y -i "$songs/$name" -c:a pcm_s16le "$songs/$name.decoded.wav" ||
      rb_fail "decode $name"
    echo "$songs/$name.decoded.wav"
  else
    echo "$source"
  fi
}

# Sinks: name | channels | channel map
sinks=(
  "six|6|front-left,front-right,front-center,lfe,rear-left,rear-right"
  "eight|8|front-left,front-right,rear-left,rear-right,front-center,lfe,side-left,side-right"
  "stereo|2|front-left,front-right"
)
# Cases: sink | file | rate | channels | layout | codec | gains | source channel of every
# recorded channel (in the sink's order)
cases=(
  "six|surround51.flac|44100|6|5.1|flac||0,1,2,3,4,5"
  "six|surround51.opus|48000|6|5.1|libopus||0,1,2,3,4,5"
  "eight|surround71.flac|48000|8|7.1|flac||0,1,4,5,2,3,6,7"
  "eight|surround71.opus|48000|8|7.1|libopus||0,1,4,5,2,3,6,7"
  "stereo|front51.flac|44100|6|5.1|flac|1,1,0.1,0.1,0.1,0.1|0,1"
  "stereo|rate22050.wav|22050|2|stereo|wav||0,1"
  "stereo|rate48000.wav|48000|2|stereo|wav||0,1"
  "stereo|rate96000.wav|96000|2|stereo|wav||0,1"
)

failures=0
for sink_entry in "${sinks[@]}"; do
  IFS='|' read -r sink sink_channels sink_map <<<"$sink_entry"
  rb_add_null_sink "$sink_channels" "$sink_map"
  read -r sink_rate spec_channels <<<"$(rb_sink_spec "$RB_SINK")"
  [ "$spec_channels" = "$sink_channels" ] || rb_fail "sink $sink has '$spec_channels' channels"
  echo "sink '$sink': $RB_SINK at ${sink_rate} Hz, $sink_channels channels ($sink_map)"
  rb_record_sink_start "$RB_SINK" "$sink_rate" "$sink_channels"
  frame_bytes=$((2 * sink_channels))
  for entry in "${cases[@]}"; do
    IFS='|' read -r case_sink file rate channels layout codec gains map <<<"$entry"
    [ "$case_sink" = "$sink" ] || continue
    reference=$(make_file "$file" "$rate" "$channels" "$layout" "$codec" "$gains")
    mark=$(rb_sink_recorded_frames "$sink_channels")
    PULSE_SINK=$RB_SINK "$PLAY_PROBE" "$songs/$file" >"$RB_WORK/probe.out" 2>&1
    probe_rc=$?
    sleep 0.5  # the recorder catches up
    tail -c +$((mark * frame_bytes + 1)) "$RB_SINK_RECORDING" >"$RB_WORK/case.raw"
    # A downmix to fewer speakers shares each one out: its level is bounded lower.
    gain_option=""
    [ "$channels" -gt "$sink_channels" ] && gain_option="--min-gain 0.3"
    match=$("$SIGNAL_MATCH" compare "$reference" "$RB_WORK/case.raw" --channels "$sink_channels" \
      --rate "$sink_rate" --map "$map" $gain_option)
    match_rc=$?
    summary=$(grep -E '^(channel|min_corr|lag|lag_spread|max_cross_corr|holds_source_channel)=' \
      <<<"$match" | tr '\n' ' ')
    if [ "$probe_rc" != 0 ] || [ "$match_rc" != 0 ]; then
      echo "case '$file' on '$sink' FAILED: play_probe exit $probe_rc, signal_match exit" \
        "$match_rc"$'\n'"$(cat "$RB_WORK/probe.out")"$'\n'"$match" >&2
      failures=$((failures + 1))
    else
      echo "case '$file' on '$sink': ok ($summary)"
    fi
  done
  rb_record_sink_stop
done
[ "$failures" -eq 0 ] || rb_fail "$failures speaker case(s) failed"
