#!/usr/bin/env bash
# Writes the fuzzers' seed corpora: OUTDIR/stream (the broken-file corpus with short tracks,
# plus a few more containers) and OUTDIR/detector (spectrum records with a steady beat, with
# special values, and noise). Usage: make_seed_corpus.sh OUTDIR
set -euo pipefail
out=${1:?usage: make_seed_corpus.sh OUTDIR}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out/stream" "$out/detector" "$out/settings" "$out/timed_text"

# ---- stream: byte 0 picks the extension; keep in step with kExtensions in stream_fuzz.cpp ----
extensions=(wav flac mp3 ogg opus m4a aac mka wv aiff au caf ac3)
bash "$here/../hardening/make_bad_corpus.sh" "$work/files" 0.3
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
for ext in m4a aac mka wv aiff au caf ac3; do ff -i "$work/files/tone.wav" "$work/files/tone.$ext"; done
n=0
for file in "$work/files"/*; do
  [ -f "$file" ] && [ "$(stat -c %s "$file")" -le 65536 ] || continue
  index=13  # no extension
  for i in "${!extensions[@]}"; do
    [ "${file##*.}" = "${extensions[$i]}" ] && index=$i
  done
  { printf "\\x$(printf %02x "$index")"; cat "$file"; } >"$out/stream/seed-$n"
  n=$((n + 1))
done

# ---- detector: byte 0 picks the rate, then records of a time code and 32 band codes ----------
record() {  # record TIME_CODE BAND_CODE...: one detector pass
  local code
  for code in "$@"; do printf "\\x$(printf %02x "$code")"; done
}
bands() {  # bands CODE: the same code for all 32 bands
  local i
  for ((i = 0; i < 32; i++)); do printf '%s ' "$1"; done
}
{ # 120 beats per minute: a loud pass every 500 ms over a quiet floor, passes 100 ms apart.
  record 0
  for ((i = 0; i < 40; i++)); do
    if ((i % 5 == 0)); then record 100 $(bands 200); else record 100 $(bands 8); fi
  done
} >"$out/detector/steady-beat"
{ # Every special value and time code once.
  record 3
  for code in 255 254 253 252 251 0 1; do record 20 $(bands "$code"); done
  for time in 255 254 253 252 0 250; do record "$time" $(bands 200); record 30 $(bands 5); done
} >"$out/detector/special-values"
head -c 3300 "$work/files/random.mp3" >"$out/detector/noise"

# ---- settings: files of every group and key, good and wrong ----------------------------------
cat >"$out/settings/every-key" <<'CONF'
# a comment
[look]
theme=ocean
[figures]
rings=true
pulse=false
triangle=true
[colours]
background=#000000
ring1-low=#FF1A00
ring1-middle=#008080
ring1-high=#CC8000
ring2-low=#001AFF
ring2-middle=#008080
ring2-high=#CC8000
pulse=#FF33CC80
triangle-base=#0000FF
triangle-sides=#FF00FF
[video]
line-width=2.5
background=/tmp/picture.png
CONF
printf '[colours]\npulse=#12\nring3=#FFFFFF\n[figures]\nrings=maybe\n[colors]\nx=1\n' \
  >"$out/settings/wrong-keys"
printf 'key=before\n[look]\ntheme = classic \n[video]\nline-width=\\x\n\xff\n' \
  >"$out/settings/wrong-lines"

# ---- timed_text: byte 0 picks the format (even: .lrc, odd: .srt), then the file -------------
printf '\x00[ar:Someone]\n[offset:+250]\n[00:10.00][00:01.5]chorus\n[00:05.25]\xd7\xa9\xd7\x9c\n[00:07.125]\n' \
  >"$out/timed_text/lrc"
printf '\x00[00:01.00]a\r\n[0:61.0]b\n' >"$out/timed_text/lrc-wrong"
printf '\x00[00:01.00]<00:01.00>la <00:01.50>di <00:02.00>\n[00:03.00][00:05.00]<00:03.00>da\n[00:07.00]\n' \
  >"$out/timed_text/lrc-words"
printf '\x01\xef\xbb\xbf1\r\n00:00:01,000 --> 00:00:02,500\r\nfirst\r\nsecond\r\n\r\n2\n01:02:03.004 --> 01:02:04,000\n\xe6\x98\xa5\n' \
  >"$out/timed_text/srt"
printf '\x01''1\n00:00:03,000 --> 00:00:02,000\nx\n\n2\n' >"$out/timed_text/srt-wrong"

echo "seeds: $(ls "$out/stream" | wc -l) stream, $(ls "$out/detector" | wc -l) detector," \
  "$(ls "$out/settings" | wc -l) settings, $(ls "$out/timed_text" | wc -l) timed text"
