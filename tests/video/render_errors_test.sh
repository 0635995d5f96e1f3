#!/usr/bin/env bash
# ringbeat-render's refusals: exit code, message, and no file left behind (neither OUT nor
# its temporary name) for a missing input, a playlist named as audio, an empty track, an
# unwritable folder, an existing OUT, --overwrite onto a folder, usage errors, Ctrl+C in the
# middle of a render and a render killed outright. A new OUT gets the umask's permissions.
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/render_common.sh"
: "${SIGNAL_MATCH:?}"

in=$RB_WORK/in
out=$RB_WORK/out
mkdir -p "$in" "$out"
"$SIGNAL_MATCH" generate "$in/noise.wav" 1 >/dev/null || rb_fail "no test signal"
printf '#EXTM3U\n#EXTINF:1.0,\nnoise.wav\n#EXT-X-ENDLIST\n' >"$in/song.mp3"
ffmpeg -nostdin -v error -f lavfi -i anullsrc=r=44100:cl=stereo -t 0 -f wav "$in/empty.wav" ||
  rb_fail "no empty track"
: >"$in/plain-file"
mkdir "$in/folder.mp4"
ln -s folder.mp4 "$in/folder-link.mp4"
# Malformed lyrics, refused before the (missing) input is even opened.
printf '[ar:Someone]\n[00:01.00]one\n[00:72.00]two\n' >"$in/bad.lrc"
printf '1\n00:00:01,000 --> 00:00:02,000\none\n\n2\n00:00:03,000 to 00:00:04,000\ntwo\n' >"$in/bad.srt"
printf '[00:01.00]caf\xe9\n' >"$in/latin1.lrc"

# expect CODE PATTERN: the last render exited with CODE, said PATTERN, and left $out empty.
expect() {
  [ "$RENDER_CODE" = "$1" ] || rb_fail "$case_name: exit $RENDER_CODE, not $1"
  grep -qF -- "$2" "$RB_WORK/stderr" || rb_fail "$case_name: no '$2' in: $(cat "$RB_WORK/stderr")"
  [ -z "$(ls -A "$out")" ] || rb_fail "$case_name: left $(ls -A "$out")"
  echo "$case_name: ok"
}

# name ; exit code ; message ; arguments (space separated)
cases=(
  "missing input;1;cannot play '$in/none.wav': the file is missing, unreadable or not a regular file;$in/none.wav $out/a.mp4"
  "playlist named .mp3;1;cannot play '$in/song.mp3': the file is not decodable audio;$in/song.mp3 $out/a.mp4"
  "empty track;1;holds no audio (its length is 0);$in/empty.wav $out/a.mkv"
  "missing folder;1;cannot write in '$out/none';$in/noise.wav $out/none/a.mp4"
  "folder is a file;1;cannot write in '$in/plain-file';$in/noise.wav $in/plain-file/a.webm"
  "unknown container;2;OUT must end in .mp4 (H.264 + AAC), .mkv (H.264 + FLAC), .webm (VP9 + Opus) or .mov (ProRes 4444 + PCM);$in/noise.wav $out/a.avi"
  "rate too low;2;--fps takes a number from 24 to 120;--fps 23 $in/noise.wav $out/a.mp4"
  "rate too high;2;--fps takes a number from 24 to 120;--fps=121 $in/noise.wav $out/a.mp4"
  "odd width;2;--size takes WxH;--size 321x180 $in/noise.wav $out/a.mp4"
  "H.264 quality;2;--quality for H.264 takes 0 to 51;--quality 52 $in/noise.wav $out/a.mkv"
  "no OUT;2;no OUT given;$in/noise.wav"
  "unknown preset;2;--preset takes ultrafast, superfast;--preset fastest $in/noise.wav $out/a.mp4"
  "no drawing threads;2;--jobs takes a number from 1 to 64;--jobs 0 $in/noise.wav $out/a.mp4"
  "malformed .lrc;2;$in/bad.lrc:3: bad time stamp '[00:72.00]';--lyrics $in/bad.lrc $in/none.wav $out/a.mp4"
  "malformed .srt;2;$in/bad.srt:6: expected the cue's times 'hh:mm:ss,mmm --> hh:mm:ss,mmm', not '00:00:03,000 to 00:00:04,000';--lyrics=$in/bad.srt $in/none.wav $out/a.mp4"
  "lyrics not UTF-8;2;$in/latin1.lrc:1: not UTF-8 text (byte 0xE9 at column 14);--lyrics $in/latin1.lrc $in/none.wav $out/a.mp4"
  "lyrics of another format;2;$in/plain-file: lyrics must be an .lrc or .srt file;--lyrics $in/plain-file $in/none.wav $out/a.mp4"
  "missing lyrics;2;$in/none.srt: cannot be read: No such file or directory;--lyrics $in/none.srt $in/none.wav $out/a.mp4"
  "empty --lyrics;2;--lyrics needs an .lrc or .srt file;--lyrics= $in/noise.wav $out/a.mp4"
  "overwrite a folder;1;'$in/folder.mp4' is not a regular file;--overwrite $in/noise.wav $in/folder.mp4"
  "overwrite a link to a folder;1;'$in/folder-link.mp4' is not a regular file;--overwrite $in/noise.wav $in/folder-link.mp4"
)
for c in "${cases[@]}"; do
  IFS=';' read -r case_name code message args <<<"$c"
  read -ra argv <<<"$args"
  render --size 64x36 "${argv[@]}"
  expect "$code" "$message"
done

# An existing OUT is kept as it was, unless --overwrite.
case_name="existing OUT"
echo keep >"$out/a.mp4"
render --size 64x36 "$in/noise.wav" "$out/a.mp4"
[ "$(cat "$out/a.mp4")" = keep ] || rb_fail "$case_name: OUT was changed"
rm "$out/a.mp4"
expect 1 "'$out/a.mp4' exists; --overwrite replaces it"
echo keep >"$out/a.mp4"
render --size 64x36 --overwrite "$in/noise.wav" "$out/a.mp4"
[ "$RENDER_CODE" = 0 ] && [ "$(ls -A "$out")" = a.mp4 ] &&
  [ "$(probe "$out/a.mp4" stream=codec_name | paste -sd,)" = h264,aac ] ||
  rb_fail "--overwrite: exit $RENDER_CODE, left $(ls -A "$out")"
rm "$out/a.mp4"
echo "--overwrite: ok"

# A full disk: a small file system of its own where mounting one is allowed (root), else skipped.
case_name="full disk"
mkdir -p "$RB_WORK/full"
if mount -t tmpfs -o size=64k tmpfs "$RB_WORK/full" 2>/dev/null; then
  render --size 320x180 "$in/noise.wav" "$RB_WORK/full/a.mkv"
  left=$(ls -A "$RB_WORK/full")
  umount "$RB_WORK/full"
  [ "$RENDER_CODE" = 1 ] && [ -z "$left" ] &&
    grep -qF "cannot write '$RB_WORK/full/a.mkv'" "$RB_WORK/stderr" ||
    rb_fail "$case_name: exit $RENDER_CODE, left '$left': $(cat "$RB_WORK/stderr")"
  echo "$case_name: ok"
else
  echo "$case_name: not checked (cannot mount a small file system here)"
fi

# wait_for_output PID: until the program PID has written into a file in $out (its output is
# unnamed there, so found through its descriptors), at most 10 s.
wait_for_output() {
  rb_poll 10 output_written "$1"
}
output_written() {  # output_written PID: has PID written into a file in $out?
  local fd
  for fd in /proc/"$1"/fd/*; do
    [[ "$(readlink "$fd" 2>/dev/null)" == "$out"/* ]] &&
      [ "$(stat -L -c %s "$fd" 2>/dev/null || echo 0)" -gt 0 ] && return 0
  done
  return 1
}

"$SIGNAL_MATCH" generate "$in/long.wav" 120 >/dev/null || rb_fail "no long signal"

# Ctrl+C once the render is under way: 130, and nothing is left in the folder.
case_name="Ctrl+C"
"$RENDER_BIN" --size 320x180 "$in/long.wav" "$out/a.mp4" </dev/null >"$RB_WORK/stdout" \
  2>"$RB_WORK/stderr" &
pid=$!
_rb_pids+=("$pid")
wait_for_output "$pid" || rb_fail "$case_name: no frames written in 10 s"
kill -INT "$pid"
wait "$pid"
RENDER_CODE=$?
expect 130 "interrupted; '$out/a.mp4' not written"

# Killed outright (as by the out-of-memory killer): no partial file, hidden or not.
case_name="SIGKILL"
"$RENDER_BIN" --size 320x180 "$in/long.wav" "$out/a.mp4" </dev/null >"$RB_WORK/stdout" \
  2>"$RB_WORK/stderr" &
pid=$!
_rb_pids+=("$pid")
wait_for_output "$pid" || rb_fail "$case_name: no frames written in 10 s"
kill -KILL "$pid"
wait "$pid"
[ -z "$(ls -A "$out")" ] || rb_fail "$case_name: left $(ls -A "$out")"
echo "$case_name: ok"

# A new OUT is as readable as any new file: the umask decides, as for the folder's other files.
for mask in 022 027; do
  (umask $mask && render --size 64x36 "$in/noise.wav" "$out/mode.mkv")
  [ "$(stat -c %a "$out/mode.mkv" 2>/dev/null)" = "$(printf '%o' $((0666 & ~8#$mask)))" ] ||
    rb_fail "umask $mask: OUT has mode $(stat -c %a "$out/mode.mkv" 2>&1)"
  rm -f "$out/mode.mkv"
done
echo "permissions follow the umask: ok"
