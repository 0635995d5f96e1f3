# A small music library for the tests of the tools that take a whole library, made with ffmpeg:
# source it, then `ml_make_library DIR`.
#
# DIR gets click tracks of a few seconds at several tempi in every format the tempo tool can tag
# (MP3, WAV, AIFF, FLAC, Ogg Vorbis, Opus, M4A, WavPack), each with title, artist, album and
# comment tags, cover art where ffmpeg writes it (MP3, FLAC, M4A), in nested folders with odd
# names (spaces, quotes, commas, a new line, bytes that are not UTF-8), and beside them what a
# library also holds: a symbolic link loop, a link out of the library, a playlist that names a
# file outside it, a text file, a cover image and a damaged file with an audio file's name.
# ml_audio_files lists the audio files made (one a line, NUL-separated in ML_AUDIO_LIST).

ML_SECONDS=${ML_SECONDS:-4}

# ml_click FILE BPM: a click track of ML_SECONDS at BPM, 44.1 kHz stereo WAV.
ml_click() {
  ffmpeg -nostdin -loglevel error -f lavfi \
    -i "aevalsrc='if(lt(mod(t\,60/$2)\,0.015)\,sin(2*PI*1200*t)*0.8\,0)|if(lt(mod(t\,60/$2)\,0.015)\,sin(2*PI*900*t)*0.8\,0)':d=$ML_SECONDS:s=44100" \
    -y "$1"
}

# ml_encode SOURCE.wav TARGET COVER.png TITLE: TARGET in the format its extension names, tagged.
ml_encode() {
  local src=$1 out=$2 cover=$3 title=$4
  local tags=(-metadata "title=$title" -metadata "artist=Test Artist" -metadata "album=Fixture"
              -metadata "comment=keep me")
  case $out in
    *.mp3)  ffmpeg -nostdin -loglevel error -i "$src" -i "$cover" -map 0:a -map 1:v -c:a libmp3lame \
              -b:a 128k -c:v png -disposition:v attached_pic -id3v2_version 3 "${tags[@]}" -y "$out" ;;
    *.flac) ffmpeg -nostdin -loglevel error -i "$src" -i "$cover" -map 0:a -map 1:v -c:a flac \
              -c:v png -disposition:v attached_pic "${tags[@]}" -y "$out" ;;
    *.m4a)  ffmpeg -nostdin -loglevel error -i "$src" -i "$cover" -map 0:a -map 1:v -c:a aac -b:a 128k \
              -c:v png -disposition:v attached_pic "${tags[@]}" -y "$out" ;;
    *.ogg)  ffmpeg -nostdin -loglevel error -i "$src" -c:a libvorbis -q:a 3 "${tags[@]}" -y "$out" ;;
    *.opus) ffmpeg -nostdin -loglevel error -i "$src" -c:a libopus -b:a 96k "${tags[@]}" -y "$out" ;;
    *.wav)  ffmpeg -nostdin -loglevel error -i "$src" -c:a pcm_s16le -write_id3v2 1 "${tags[@]}" -y "$out" ;;
    *.aiff) ffmpeg -nostdin -loglevel error -i "$src" -c:a pcm_s16be -write_id3v2 1 "${tags[@]}" -y "$out" ;;
    *.wv)   ffmpeg -nostdin -loglevel error -i "$src" -c:a wavpack "${tags[@]}" -y "$out" ;;
  esac
}

ML_FORMATS=(mp3 wav aiff flac ogg opus m4a wv)
ML_TEMPI=(92 108 120 133 150 171)

ml_make_library() {
  local dir=$1 work
  work=$(mktemp -d "${TMPDIR:-/tmp}/ml-work.XXXXXX") || return 1
  mkdir -p "$dir/Artist One/Album, the \"First\"" "$dir/Artist Two/Disc 2" "$dir/elsewhere" || return 1
  ffmpeg -nostdin -loglevel error -f lavfi -i "color=c=orange:s=64x64" -frames:v 1 -y "$work/cover.png" || return 1
  local bpm
  for bpm in "${ML_TEMPI[@]}"; do ml_click "$work/$bpm.wav" "$bpm" || return 1; done
  ML_AUDIO_LIST=$work/audio.list
  : >"$ML_AUDIO_LIST"
  local i=0 format name folder
  for format in "${ML_FORMATS[@]}"; do
    for bpm in "${ML_TEMPI[@]}"; do
      case $(((i + i / 6) % 6)) in
        0) folder="$dir/Artist One/Album, the \"First\""; name="0$((i % 9 + 1)) Track $bpm.$format" ;;
        1) folder="$dir/Artist Two/Disc 2"; name="track, $bpm \"live\".$format" ;;
        2) folder="$dir/Artist Two"; name=$'two\nlines '"$bpm.$format" ;;
        3) folder="$dir"; name=$'caf\xe9 '"$bpm-$i.$format" ;;  # Latin-1: not UTF-8
        4) folder="$dir/Artist One"; name="Dvořák — $bpm.$format" ;;
        5) folder="$dir/Artist One/Album, the \"First\""; name="back\\slash $bpm.$format" ;;
      esac
      ml_encode "$work/$bpm.wav" "$folder/$name" "$work/cover.png" "Track $bpm $format" &
      printf '%s\0' "$folder/$name" >>"$ML_AUDIO_LIST"
      i=$((i + 1))
    done
  done
  local pid failed=0
  for pid in $(jobs -p); do wait "$pid" || failed=1; done
  ((failed == 0)) || return 1
  ln -s .. "$dir/Artist Two/Disc 2/loop" || return 1          # a loop back up
  ln -s loop2 "$dir/Artist Two/loop1" && ln -s loop1 "$dir/Artist Two/loop2" || return 1
  ml_click "$dir/elsewhere/outside.wav" 100 || return 1
  mv "$dir/elsewhere" "$work/elsewhere" && ln -s "$work/elsewhere" "$dir/out of library" || return 1
  printf '#EXTM3U\n%s\n' "$work/elsewhere/outside.wav" >"$dir/playlist.m3u" || return 1
  printf 'notes about the album\n' >"$dir/Artist One/notes.txt" || return 1
  cp "$work/cover.png" "$dir/Artist One/cover.png" || return 1
  # A damaged file: an MP3's first bytes, then zeros.
  local first
  first=$(tr '\0' '\n' <"$ML_AUDIO_LIST" | head -n 1)
  { head -c 600 "$first"; head -c 20000 /dev/zero; } >"$dir/Artist Two/damaged.mp3" || return 1
  ML_WORK=$work
}

# ml_cleanup: removes the helper's own scratch folder (the library's outside target with it).
ml_cleanup() {
  [[ -n ${ML_WORK:-} ]] && rm -rf "$ML_WORK"
}
