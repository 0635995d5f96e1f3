#!/usr/bin/env bash
# ringbeat-tempo over a whole music library against the tools a user could pick instead, side by
# side in one run, the commands taking turns round after round (the order reversed every other
# round, so a change of the machine's load falls on all of them alike):
#   ours     ringbeat-tempo --jobs N LIBRARY (one process, N cores in all)
#   aubio    aubio tempo -i FILE, one process a file, fanned out with xargs -P N
#   bpm      bpm-tools' bpm fed by sox (as bpm-tag does), fanned out the same way
#   decode   ffmpeg -i FILE -f null -, decoding alone, fanned out the same way
#   before   with BEFORE=ANOTHER_TEMPO_BIN (an earlier build), that build as ours is run
#
#   tempo_library_bench.sh TEMPO_BIN [ROUNDS]
#
# N is JOBS, default $(nproc) (run under `taskset -c 0-7` for 8 cores; JOBS=1, 2, 4 on the
# same taskset give the table by job count).
#
# The library: TRACKS (default 100) generated grooves of 3 to 5 minutes at 70 to 180 BPM (kick,
# bass, chord, hi-hats, a swing on some), in MP3, FLAC, Ogg Vorbis and WavPack (formats every
# peer reads), made once and kept in BENCH_CACHE (default ~/.cache/ringbeat-bench), outside
# the repository. Prints each round's wall and CPU times, then the medians, files per minute, and the
# ratios the goals are stated in: ours / aubio (goal <= 0.4), ours / decode (goal <= 1.3). The
# load average before and after goes with them: on a shared machine compare only these ratios.
set -euo pipefail
bin=$(readlink -f "${1:?usage: tempo_library_bench.sh TEMPO_BIN [ROUNDS]}")
rounds=${2:-3}
tracks=${TRACKS:-100}
cores=${JOBS:-$(nproc)}
cache=${BENCH_CACHE:-$HOME/.cache/ringbeat-bench}/library-$tracks
for tool in aubio bpm sox ffmpeg; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh test)"; exit 1; }
done

# make_track FILE BPM SECONDS SEED: a groove, encoded as FILE's extension says.
make_track() {
  local file=$1 bpm=$2 seconds=$3 seed=$4
  local b="(60/$bpm)" swing
  swing=$(( seed % 3 == 0 ? 1 : 0 ))
  local beat="mod(t\\,$b)" off="mod(t+$b/2+$swing*$b/12\\,$b)" bar="mod(t\\,4*$b)"
  local f=$((110 + seed % 7 * 15))
  local music="0.5*sin(2*PI*50*t)*exp(-12*$beat/$b)"
  music+="+0.15*sin(2*PI*$f/2*t)*(0.5+0.5*sin(2*PI*t/(8*$b)))"
  music+="+0.07*(sin(2*PI*$f*t)+sin(2*PI*$f*1.26*t)+sin(2*PI*$f*1.5*t))*exp(-2*$bar/$b)"
  music+="+0.12*(random(0)-0.5)*exp(-40*$off/$b)"
  local codec
  case $file in
    *.mp3) codec=(-c:a libmp3lame -b:a 192k) ;;
    *.flac) codec=(-c:a flac) ;;
    *.ogg) codec=(-c:a libvorbis -q:a 5) ;;
    *.wv) codec=(-c:a wavpack) ;;
  esac
  ffmpeg -nostdin -v error -f lavfi -i "aevalsrc='$music|$music':d=$seconds:s=44100" \
    "${codec[@]}" -y "$file.part.${file##*.}" && mv "$file.part.${file##*.}" "$file"
}
export -f make_track

if [[ ! -f $cache/complete ]]; then
  echo "making the library of $tracks tracks in $cache (once)"
  mkdir -p "$cache"
  formats=(mp3 flac ogg wv)
  for ((i = 0; i < tracks; i++)); do
    bpm=$((70 + (i * 37) % 111))
    seconds=$((180 + (i * 53) % 121))
    printf '%s\0%s\0%s\0%s\0' "$cache/track-$(printf %03d "$i")-${bpm}bpm.${formats[i % 4]}" "$bpm" "$seconds" "$i"
  done | xargs -0 -n 4 -P "$cores" bash -c 'make_track "$@"' _
  touch "$cache/complete"
fi
mapfile -d '' files < <(find "$cache" -type f ! -name complete ! -name '*.part.*' -print0 | sort -z)
minutes=$(printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$cores" ffprobe -v error -show_entries format=duration -of csv=p=0 |
  awk '{ s += $1 } END { printf "%.0f", s / 60 }')
echo "library: ${#files[@]} files, $minutes minutes of audio; $cores jobs on $(nproc) cores"

run_ours() { "$bin" --jobs "$cores" "$cache" >/dev/null 2>&1; }
before=${BEFORE:+$(readlink -f "$BEFORE")}
run_before() { "$before" --jobs "$cores" "$cache" >/dev/null 2>&1; }
run_aubio() { printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$cores" aubio tempo -i >/dev/null 2>&1; }
run_bpm() {
  printf '%s\0' "${files[@]}" |
    xargs -0 -n 1 -P "$cores" sh -c 'sox -V1 "$1" -r 44100 -e float -c 1 -t raw - | bpm' _ >/dev/null 2>&1
}
run_decode() { printf '%s\0' "${files[@]}" | xargs -0 -I{} -P "$cores" ffmpeg -nostdin -v error -i {} -f null - >/dev/null 2>&1; }

seconds_of() {  # seconds_of COMMAND: its wall time and CPU time (user + system, children too)
  local TIMEFORMAT='%R %U %S' measured
  measured=$( { time "$1" >/dev/null 2>&1; } 2>&1 ) || true
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' <<<"$measured"
}

names=(ours aubio bpm decode)
[[ -n $before ]] && names+=(before)
declare -A times cpus
echo "load before: $(uptime | sed 's/.*load average: //')"
for ((r = 1; r <= rounds; r++)); do
  order=("${names[@]}")
  if ((r % 2 == 0)); then
    order=()
    for ((i = ${#names[@]} - 1; i >= 0; i--)); do order+=("${names[i]}"); done
  fi
  line="round $r:"
  for name in "${order[@]}"; do
    read -r t c < <(seconds_of "run_$name")
    times[$name]+="$t "
    cpus[$name]+="$c "
    line+=" $name ${t}s (CPU ${c}s)"
  done
  echo "$line"
done
echo "load after: $(uptime | sed 's/.*load average: //')"

median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A med
for name in "${names[@]}"; do
  med[$name]=$(median "${times[$name]}")
  awk -v n="$name" -v t="${med[$name]}" -v c="$(median "${cpus[$name]}")" -v f="${#files[@]}" \
    'BEGIN { printf "%-7s median %7.2f s wall %8.2f s CPU  %6.0f files/minute\n", n, t, c, f / t * 60 }'
done
awk -v o="${med[ours]}" -v a="${med[aubio]}" -v b="${med[bpm]}" -v d="${med[decode]}" 'BEGIN {
  printf "ours / aubio  %.2f (goal <= 0.40)\n", o / a
  printf "ours / bpm    %.2f\n", o / b
  printf "ours / decode %.2f (goal <= 1.30)\n", o / d
}'
[[ -n $before ]] && awk -v o="${med[ours]}" -v b="${med[before]}" -v a="${med[aubio]}" -v d="${med[decode]}" 'BEGIN {
  printf "before / aubio %.2f, before / decode %.2f, ours / before %.2f\n", b / a, b / d, o / b
}'
true
