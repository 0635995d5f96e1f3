#!/usr/bin/env bash
# ringbeat-render's speed against its own encoder, side by side in one run, the commands taking
# turns round after round:
#   ours      ringbeat-render at its defaults but --preset (RENDER_ARGS adds options);
#   encoder   the same frames, rendered once losslessly beforehand and decoded to raw video,
#             fed to the same encoder alone (ffmpeg, no audio) with our exact settings: codec,
#             preset/speed, quality, threads, key-frame interval, colour tags;
#   peer      ffmpeg's own audio visualiser (avectorscope) to the same codec and preset, for
#             context;
#   audio     the track's audio alone to the same audio codec (ffmpeg), once per size: what of
#             our CPU beyond the video encoder's the audio's decoding and encoding take.
#
#   render_speed_bench.sh RENDER_BIN [SECONDS_OF_TRACK] [ROUNDS]
#   render_speed_bench.sh --memory RENDER_BIN [MINUTES]
#
# Speed: for each size (SIZES, default "1280x720 1920x1080 3840x2160"), container (FORMATS,
# default "mp4"; "mp4 webm" adds VP9) and preset (PRESETS, default "medium veryfast") at 60 fps,
# the medians of ROUNDS (default 3) runs of each program: wall time, CPU time (user + system,
# every thread) and peak resident memory. Then the ratios the goals are stated in: our wall over
# the encoder's alone (at most 1.10 at medium, 1.30 at veryfast), our CPU beyond the encoder's
# as a share of the encoder's (at most 10 % at every size and preset; an estimate from outside:
# our process runs the same encoder on the same frames), and our wall over the peer's (below
# 1). Last,
# ringbeat-render's own per-frame split from its last run. 3840x2160 uses at most 4 s of the
# track (its raw frames take 12 MB each). The raw video goes to RAW_DIR (default /var/tmp), the
# rest to a scratch folder in TMPDIR or /dev/shm.
# Memory: the peak resident size of renders of a 1-minute and a MINUTES-minute track (default
# 60) at each of MEMORY_SIZES (default 640x360): flat when the two are alike.
# CPUS="0-3" runs every command under `taskset -c 0-3` (the renderer sizes its threads to
# them, the encoder alone gets the same count); STRESS=N runs `stress-ng --cpu N` beside the
# whole bench (on CPUS when given), for figures on a busy machine. Each round's line carries
# the load average; compare CPU-time ratios on a shared machine, wall times only on a quiet one.
set -euo pipefail
memory=0
if [ "${1:-}" = --memory ]; then memory=1; shift; fi
bin=${1:?usage: render_speed_bench.sh [--memory] RENDER_BIN ...}
work=$(mktemp -d "${TMPDIR:-/dev/shm}/render-bench.XXXXXX")
raw_dir=$(mktemp -d "${RAW_DIR:-/var/tmp}/render-bench-raw.XXXXXX")
stress=""
trap 'rm -rf "$work" "$raw_dir"; [ -z "$stress" ] || kill "$stress" 2>/dev/null' EXIT
unset DISPLAY
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")
if [ -n "${STRESS:-}" ]; then
  "${pin[@]}" stress-ng --cpu "$STRESS" --quiet >/dev/null 2>&1 &
  stress=$!
fi

# make_track FILE SECONDS: a 120 BPM groove (kick, low line, chord, noisy hi-hats), stereo FLAC.
make_track() {
  local beat='mod(t\,0.5)' offbeat='mod(t+0.25\,0.5)' music
  music="0.45*sin(2*PI*55*t)*exp(-9*$beat)+0.16*sin(2*PI*110*t)*(0.6+0.4*sin(2*PI*0.25*t))"
  music="$music+0.05*(sin(2*PI*220*t)+sin(2*PI*277.18*t)+sin(2*PI*329.63*t))"
  ffmpeg -nostdin -v error -y -f lavfi \
    -i "aevalsrc=$music+0.12*(2*random(0)-1)*exp(-35*$offbeat)|$music+0.18*(2*random(1)-1)*exp(-35*$offbeat):d=$2:s=44100" \
    "$1"
}

# measure CMD...: runs CMD, prints "WALL_S CPU_S PEAK_KIB" (CPU: user + system of the
# process and its threads).
measure() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "${pin[@]}" "$@" >/dev/null 2>"$work/last.err" ||
    { cat "$work/last.err" >&2; return 1; }
  awk '{ printf "%.3f %.3f %d\n", $1, $2 + $3, $4 }' "$work/time"
}

# median COLUMN <FILE: the median of one column of measure's lines.
median() { awk -v c="$1" '{ print $c }' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

if [ "$memory" = 1 ]; then
  minutes=${2:-60}
  for size in ${MEMORY_SIZES:-640x360}; do
    for m in 1 "$minutes"; do
      make_track "$work/track.flac" $((m * 60))
      # shellcheck disable=SC2086  # RENDER_ARGS is a list of words
      /usr/bin/time -f "%M" -o "$work/rss" "${pin[@]}" "$bin" ${RENDER_ARGS:-} --size "$size" --overwrite \
        "$work/track.flac" "$work/out.mp4" 2>"$work/last.err"
      echo "$size, track ${m} min: peak resident $(cat "$work/rss") KiB; $(tail -n1 "$work/last.err" | sed 's/^ringbeat-render: //')"
    done
  done
  exit 0
fi

seconds=${2:-10}
rounds=${3:-3}
make_track "$work/track.flac" "$seconds"
short=$((seconds < 4 ? seconds : 4))
make_track "$work/short.flac" "$short"
echo "track: $seconds s ($short s at 2160p), 60 fps, ringbeat-render ${RENDER_ARGS:-with its defaults}; $rounds rounds each, taking turns; ${CPUS:+taskset -c $CPUS: }$("${pin[@]}" nproc) CPUs${STRESS:+, stress-ng --cpu $STRESS beside}; load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "columns: wall s / CPU s / peak MiB of each program; ours/encoder wall (goal); CPU beyond the encoder's (goal); ours/peer wall"
for size in ${SIZES:-1280x720 1920x1080 3840x2160}; do
  track=$work/track.flac
  [ "$size" = 3840x2160 ] && track=$work/short.flac
  # The same frames for every preset and container, losslessly, then as raw video.
  # shellcheck disable=SC2086
  "${pin[@]}" "$bin" ${RENDER_ARGS:-} --size "$size" --fps 60 --quality 0 --overwrite "$track" \
    "$work/lossless.mkv" 2>"$work/last.err"
  ffmpeg -nostdin -v error -y -i "$work/lossless.mkv" -map 0:v -f rawvideo -pix_fmt yuv420p \
    "$raw_dir/frames.yuv"
  rm -f "$work/lossless.mkv"
  raw_in=(-f rawvideo -pix_fmt yuv420p -s "$size" -r 60 -i "$raw_dir/frames.yuv")
  tags=(-color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709 -g 120)
  for format in ${FORMATS:-mp4}; do
    for preset in ${PRESETS:-medium veryfast}; do
      ours_cmd=("$bin" --preset "$preset" --size "$size" --fps 60 --timings --overwrite)
      # shellcheck disable=SC2206  # RENDER_ARGS is a list of words
      ours_cmd+=(${RENDER_ARGS:-} "$track" "$work/ours.$format")
      # Our exact encoder settings, from the program itself.
      "${pin[@]}" "${ours_cmd[@]}" 2>"$work/last.err"
      threads=$(sed -n 's/.*encoder threads \([0-9]*\).*/\1/p' "$work/last.err")
      tiles=$(sed -n 's/.*tile columns (log2) \([0-9]*\).*/\1/p' "$work/last.err")
      : "${threads:?ringbeat-render --timings names no encoder threads}"
      if [ "$format" = mp4 ]; then
        encoder=(-c:v libx264 -preset "$preset" -crf 23 -threads "$threads" "${tags[@]}")
        peer_codec=(-c:v libx264 -preset "$preset")
      else
        speed=$(sed -n 's/.*VP9 \([a-z]*\) \([0-9]*\).*/-deadline \1 -cpu-used \2/p' "$work/last.err")
        # shellcheck disable=SC2206  # two options, split on purpose
        encoder=(-c:v libvpx-vp9 -crf 32 -b:v 0 ${speed:--deadline good -cpu-used 5} -row-mt 1
          -tile-columns "${tiles:-0}" -threads "$threads" "${tags[@]}")
        # shellcheck disable=SC2206
        peer_codec=(-c:v libvpx-vp9 ${speed:-})
      fi
      if [ "$format" = mp4 ]; then
        audio_codec=(-c:a aac -b:a 192k -aac_pns 0)
      else
        audio_codec=(-c:a libopus -b:a 160k)
      fi
      audio_cpu=$(measure ffmpeg -nostdin -y -i "$track" -vn "${audio_codec[@]}" \
        "$work/audio.$format" | awk '{ print $2 }')
      : >"$work/ours" && : >"$work/encoder" && : >"$work/peer"
      for ((r = 0; r < rounds; r++)); do
        measure "${ours_cmd[@]}" >>"$work/ours"
        grep 'ms per frame' "$work/last.err" | sed 's/^ringbeat-render: //' >"$work/split"
        measure ffmpeg -nostdin -y "${raw_in[@]}" "${encoder[@]}" -an "$work/encoder.$format" \
          >>"$work/encoder"
        measure ffmpeg -nostdin -y -i "$track" -filter_complex \
          "[0:a]avectorscope=s=$size:r=60,format=yuv420p[v]" -map "[v]" -map 0:a \
          "${peer_codec[@]}" "$work/peer.$format" >>"$work/peer"
        echo "  round $((r + 1)): ours $(tail -n1 "$work/ours"), encoder $(tail -n1 "$work/encoder"), peer $(tail -n1 "$work/peer") (wall s, CPU s, peak KiB); load $(cut -d' ' -f1 /proc/loadavg)"
      done
      figures=()
      for who in ours encoder peer; do
        for column in 1 2 3; do figures+=("$(median $column <"$work/$who")"); done
      done
      awk -v what="$size $format $preset" -v preset="$preset" -v f="${figures[*]}" -v audio="$audio_cpu" 'BEGIN {
        split(f, v, " ")
        goal = (preset == "medium") ? "1.10" : (preset == "veryfast") ? "1.30" : "-"
        printf "%s: ours %.2f s / %.1f s / %d MiB, encoder alone %.2f s / %.1f s / %d MiB, avectorscope %.2f s / %.1f s / %d MiB\n",
          what, v[1], v[2], v[3] / 1024, v[4], v[5], v[6] / 1024, v[7], v[8], v[9] / 1024
        printf "  ours/encoder wall %.2fx (goal <= %s); CPU beyond the encoder %.0f %% of its own (goal <= 10 %%); ours/avectorscope wall %.2fx (goal < 1)\n",
          v[1] / v[4], goal, 100 * (v[2] - v[5]) / v[5], v[1] / v[7]
        printf "  the audio alone (decoding and encoding) %.1f s CPU: beyond both encoders %.0f %% of the video encoder'"'"'s CPU\n",
          audio, 100 * (v[2] - v[5] - audio) / v[5] }'
      echo "  encoder alone: ${encoder[*]}"
      echo "  last run: $(cat "$work/split")"
    done
  done
  rm -f "$raw_dir/frames.yuv"
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
