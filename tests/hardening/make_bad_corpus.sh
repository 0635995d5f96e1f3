#!/usr/bin/env bash
# Writes the corpus of awkward and broken files that a user might pick, into OUTDIR.
# Usage: make_bad_corpus.sh OUTDIR [TONE_SECONDS]
#   TONE_SECONDS  length of the good tracks the broken ones are cut from (default 6; the fuzz
#                 seed corpus uses a fraction of a second to keep its inputs small)
#
# Everything is made here, at test time, from ffmpeg's generated signals and printf: no file
# is checked in. The bytes are deterministic (fixed noise seeds), so a failure reproduces.
# Special files (FIFO, directory, unreadable, deleted, very long) are made by the tests that
# need them; this script only writes regular files.
set -euo pipefail

out=${1:?usage: make_bad_corpus.sh OUTDIR [TONE_SECONDS]}
secs=${2:-6}
mkdir -p "$out"
cd "$out"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# A tone that never stops: 440 Hz left, 660 Hz right, so every stretch of the file has level,
# over quiet noise, so that the compressed files are mostly audio rather than headers.
tone() {  # tone RATE CHANNELS SECONDS
  echo "sine=f=440:r=$1:d=$3[a];sine=f=660:r=$1:d=$3[b];anoisesrc=seed=3:r=$1:a=0.01:d=$3[n];" \
    "[a][b][n]amerge=inputs=3,pan=$2c|c0=c0+c2$(
      for ((c = 1; c < $2; c++)); do printf '|c%d=c%d+c2' "$c" $((c % 2)); done)"
}

# Deterministic noise bytes: COUNT bytes from a seeded generator.
noise_bytes() {  # noise_bytes SEED COUNT
  ff -f lavfi -i "anoisesrc=seed=$1:r=44100:a=1:c=white,atrim=end_sample=$2" -f u8 -ac 1 -
}

# A canonical 44-byte PCM WAV header.
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
wav_header() {  # wav_header RATE CHANNELS BITS FORMAT(1 pcm, 3 float) DATA_BYTES [RIFF_BYTES]
  local rate=$1 ch=$2 bits=$3 fmt=$4 data=$5 riff=${6:-$(($5 + 36))}
  local align=$((ch * bits / 8))
  printf 'RIFF'; le32 "$riff"; printf 'WAVEfmt '; le32 16; le16 "$fmt"; le16 "$ch"
  le32 "$rate"; le32 $((rate * align)); le16 "$align"; le16 "$bits"; printf 'data'; le32 "$data"
}

# ---- good tracks, each the source of broken ones --------------------------------------------
ff -f lavfi -i "$(tone 44100 2 "$secs")" -c:a pcm_s16le -f s16le tone.raw
{ wav_header 44100 2 16 1 "$(stat -c %s tone.raw)"; cat tone.raw; } >tone.wav
ff -i tone.wav -c:a flac tone.flac
ff -i tone.wav -c:a libmp3lame -b:a 128k tone.mp3
ff -i tone.wav -c:a libvorbis -q:a 3 tone.ogg
ff -i tone.wav -c:a libopus -b:a 64k tone.opus

# ---- not audio at all ----------------------------------------------------------------------
: >empty.mp3
: >empty.wav
printf 'Shopping list:\n- milk\n- bread\n' >text.txt
cp text.txt text.mp3
for ext in mp3 wav flac ogg; do noise_bytes 7 65536 >"random.$ext"; done
noise_bytes 8 300 >random-short.mp3

# ---- truncated at several points: inside the header, just after it, half-way, one byte short --
for ext in wav flac mp3 ogg opus; do
  size=$(stat -c %s "tone.$ext")
  head -c 4 "tone.$ext" >"truncated-at-4.$ext"
  head -c 40 "tone.$ext" >"truncated-at-40.$ext"
  head -c $((size / 2)) "tone.$ext" >"truncated-half.$ext"
  head -c $((size - 1)) "tone.$ext" >"truncated-last-byte.$ext"
done

# ---- corrupt in the middle: 4 KiB of noise over the middle (less in short files) ----------
damage() {  # damage FILE: overwrites the middle of FILE in place
  local size damage
  size=$(stat -c %s "$1")
  damage=$((size / 8 < 4096 ? size / 8 : 4096))
  noise_bytes 9 "$damage" | dd of="$1" bs=1 seek=$((size / 2 - damage / 2)) conv=notrunc status=none
}
for ext in wav flac mp3 ogg opus; do
  cp "tone.$ext" "corrupt-middle.$ext"
  damage "corrupt-middle.$ext"
done

# A short MP3 damaged the same way: its garbage frames decode far beyond full scale.
ff -f lavfi -i "$(tone 44100 2 2)" -c:a libmp3lame -b:a 128k corrupt-middle-short.mp3
damage corrupt-middle-short.mp3

# ---- WAV headers that lie or hold next to nothing -------------------------------------------
raw_bytes=$(stat -c %s tone.raw)
{ wav_header 44100 2 16 1 $((raw_bytes * 10)); cat tone.raw; } >claims-ten-times-more.wav
{ wav_header 44100 2 16 1 4294967295 4294967295; cat tone.raw; } >claims-4gib.wav
{ wav_header 44100 2 16 1 0; } >zero-frames.wav
{ wav_header 44100 2 16 1 4; head -c 4 tone.raw; } >one-frame.wav
{ wav_header 44100 2 16 1 3; head -c 3 tone.raw; } >less-than-one-frame.wav
ff -i one-frame.wav -c:a flac one-frame.flac

# ---- unusual but valid formats ---------------------------------------------------------------
ff -f lavfi -i "$(tone 44100 1 "$secs")" -c:a pcm_s16le mono.wav
ff -f lavfi -i "$(tone 48000 6 "$secs")" -c:a flac six-channels.flac
ff -f lavfi -i "$(tone 48000 6 "$secs")" -c:a libvorbis six-channels.ogg
ff -f lavfi -i "$(tone 48000 8 "$secs")" -c:a pcm_s16le eight-channels.wav
ff -f lavfi -i "$(tone 8000 2 "$secs")" -c:a pcm_s16le rate-8k.wav
ff -f lavfi -i "$(tone 192000 2 "$secs")" -c:a pcm_s16le rate-192k.wav
ff -f lavfi -i "$(tone 192000 2 "$secs")" -c:a flac rate-192k.flac
# Float samples that are not numbers, infinite or huge, here and there in a tone.
ff -i tone.wav -f f32le tone.f32
{ wav_header 44100 2 32 3 "$(stat -c %s tone.f32)"; cat tone.f32; } >float-nan-inf.wav
for at in 100000 100004 200000 300000; do  # NaN
  printf '\x00\x00\xc0\x7f' | dd of=float-nan-inf.wav bs=1 seek=$((44 + at)) conv=notrunc status=none
done
printf '\x00\x00\x80\x7f\x00\x00\x80\xff\xca\xf2\x49\x71' |  # +inf, -inf, 1e30
  dd of=float-nan-inf.wav bs=1 seek=$((44 + 400000)) conv=notrunc status=none
rm -f tone.f32
ff -i tone.wav -c:a pcm_u8 pcm-u8.wav
ff -i tone.wav -c:a pcm_s24le pcm-s24.wav
ff -i tone.wav -c:a pcm_f32le pcm-f32.wav

# ---- names that break careless quoting or decoding -------------------------------------------
cp tone.wav 'with spaces in name.wav'
cp tone.mp3 "quotes ' and \" in name.mp3"
cp tone.flac "$(printf 'new\nline.flac')"
cp tone.ogg "$(printf 'latin1-\xe9\xff-name.ogg')"

rm -f tone.raw
