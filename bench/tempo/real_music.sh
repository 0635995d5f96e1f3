#!/bin/bash
# Makes the real music of the accuracy table from Debian's packages, listed in
# bench/tempo/real_music.tsv: downloads each package (apt-get download, not installed), unpacks
# it (dpkg-deb -x) into CACHE, and writes a 30 s excerpt of every listed file as 16-bit WAV into
# OUT. Tracker modules are rendered by ringbeat_module_render; recordings are cut by ffmpeg from
# 30 s in (from the start when shorter than 75 s).
# Prints "PATH BPM SET" per excerpt, as ringbeat_tempo_accuracy --list reads. Rows whose
# reference is "-" (no score, and the peers disagree) are left out unless --all is given; then
# they get BPM 0, for weighing the peers on them (bench/tempo/peer_references.sh).
# Usage: bench/tempo/real_music.sh BIN_DIR CACHE OUT [--all]
set -euo pipefail
bin=$1
cache=$2
out=$3
all=${4:-}
table=$(dirname "$0")/real_music.tsv
mkdir -p "$cache/debs" "$cache/root" "$out"

# Packages first: each once, skipped when already unpacked.
for package in $(awk -F'\t' 'NR > 1 && !/^#/ {print $2}' "$table" | sort -u); do
  [ -e "$cache/root/$package/.unpacked" ] && continue
  (cd "$cache/debs" && apt-get -qq -o APT::Sandbox::User=root download "$package")
  mkdir -p "$cache/root/$package"
  dpkg-deb -x "$cache/debs/${package}"_*.deb "$cache/root/$package"
  touch "$cache/root/$package/.unpacked"
done

index=0
while IFS=$'\t' read -r set package file bpm source; do
  [ "$set" = set ] && continue
  case $set in '#'*) continue ;; esac
  if [ "$bpm" = - ]; then
    [ "$all" = --all ] || continue
    bpm=0
  fi
  index=$((index + 1))
  input=$cache/root/$package$file
  name=$(basename "$file")
  excerpt=$out/$(printf "%03d" "$index")-${name//[^A-Za-z0-9._-]/_}.wav
  case $file in
    *.it | *.xm | *.s3m | *.mod)
      "$bin/ringbeat_module_render" "$input" "$excerpt" 30 </dev/null >/dev/null ;;
    *)
      length=$(ffprobe </dev/null -v error -show_entries format=duration -of csv=p=0 "$input")
      start=$(awk -v d="$length" 'BEGIN { print (d >= 75 ? 30 : 0) }')
      ffmpeg -nostdin -v error -y -ss "$start" -t 30 -i "$input" -ac 2 -ar 44100 -c:a pcm_s16le "$excerpt" ;;
  esac
  echo "$excerpt $bpm $set"
done <"$table"
