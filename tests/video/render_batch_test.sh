#!/usr/bin/env bash
# ringbeat-render's batch (FILE|FOLDER... --output-dir DIR): a folder of good, damaged and
# non-audio files with spaces and non-UTF-8 bytes in their names, each finished file identical
# to its single render; the rerun skips them; Ctrl+C mid-batch leaves only finished files and
# the rerun completes the batch; an output folder that is missing, a file or unwritable is
# refused before any render; three shards side by side make the whole batch's files, each
# once; and Ctrl+C while a file goes to disk (its fsync held by strace) leaves no file.
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/render_common.sh"
: "${SIGNAL_MATCH:?}"
command -v strace >/dev/null || rb_fail "strace is missing (scripts/install-deps.sh test)"

lib=$RB_WORK/library
latin1=$(printf 'caf\351')  # ISO 8859-1 bytes: no UTF-8
mkdir -p "$lib/Side A" "$lib/Side B" "$RB_WORK/single"
"$SIGNAL_MATCH" generate "$RB_WORK/noise.wav" 3 >/dev/null || rb_fail "no test signal"
tone() {  # tone FILE SECONDS TITLE
  ffmpeg -nostdin -v error -i "$RB_WORK/noise.wav" -t "$2" -metadata title="$3" \
    -metadata artist="Batch" -y "$1" || rb_fail "cannot make $1"
}
tone "$lib/Side A/01 first song.flac" 1 "First"
tone "$lib/Side A/02 $latin1.flac" 1.5 "Café"
tone "$lib/Side B/03 third.ogg" 1 "Third"
tone "$lib/Side B/04 fourth.wav" 1 "Fourth"
# Damaged: the second half of a FLAC cut off (decodable up to there).
tone "$RB_WORK/whole.flac" 2 "Damaged"
head -c "$(($(stat -c %s "$RB_WORK/whole.flac") / 2))" "$RB_WORK/whole.flac" >"$lib/Side B/05 damaged.flac"
printf 'not audio at all\n' >"$lib/Side B/06 notes.mp3"  # an audio name, no audio: fails
printf 'cover\n' >"$lib/Side A/cover.jpg"                # no audio name: not an input
good=("Side A/01 first song" "Side A/02 $latin1" "Side B/03 third" "Side B/04 fourth" "Side B/05 damaged")
opts=(--size 96x54 --fps 24 --title-from-tags)

# Each good input alone is the reference, rendered with the encoder threads the batch says it
# gave each render (H.264's frames depend on them).
declare -A input_of
for name in "${good[@]}"; do input_of[${name##*/}]=$(ls "$lib/$name".*); done

# same_as_single DIR MESSAGES: every file in DIR is a good input's output, identical to its
# single render with the thread counts the batch's MESSAGES name.
same_as_single() {
  local file name threads
  threads=$(sed -n 's/.* side by side, each with --encoder-threads \([0-9]*\) .*/\1/p' "$2")
  [ -n "$threads" ] || rb_fail "the batch named no encoder threads: $(cat "$2")"
  mkdir -p "$RB_WORK/single/$threads"
  for file in "$1"/* "$1"/.[!.]*; do
    [ -e "$file" ] || continue
    name=${file##*/}
    [ -n "${input_of[${name%.mp4}]:-}" ] || rb_fail "'$file' is no good input's output"
    if [ ! -e "$RB_WORK/single/$threads/$name" ]; then
      "$RENDER_BIN" "${opts[@]}" --encoder-threads "$threads" -- "${input_of[${name%.mp4}]}" \
        "$RB_WORK/single/$threads/$name" </dev/null >/dev/null 2>"$RB_WORK/single.err" ||
        rb_fail "single render of $name: $(cat "$RB_WORK/single.err")"
    fi
    cmp -s "$file" "$RB_WORK/single/$threads/$name" || rb_fail "'$file' differs from its single render with --encoder-threads $threads"
  done
}

case_name="whole batch"
out=$RB_WORK/all
mkdir "$out"
render "${opts[@]}" "$lib" --output-dir "$out"
[ "$RENDER_CODE" = 1 ] || rb_fail "$case_name: exit $RENDER_CODE, not 1: $(cat "$RB_WORK/stderr")"
grep -qF "FAILED '$lib/Side B/06 notes.mp3': cannot play" "$RB_WORK/stderr" ||
  rb_fail "$case_name: the failed track not named: $(cat "$RB_WORK/stderr")"
grep -qF "5 written, 0 skipped (already there), 1 failed, of 6 tracks" "$RB_WORK/stderr" ||
  rb_fail "$case_name: summary: $(tail -n1 "$RB_WORK/stderr")"
[ "$(ls -A "$out" | wc -l)" = 5 ] || rb_fail "$case_name: made $(ls -A "$out" | paste -sd,)"
# Six tracks, each its share of the CPUs: as many at once as the CPUs the batch may use (memory
# is no limit for renders this small), all six where there are six.
plan=$(head -n1 "$RB_WORK/stderr")
side=$(sed -n 's/.* up to \([0-9]*\) side by side.*/\1/p' <<<"$plan")
cpus=$(sed -n 's/.*this process may use \([0-9]*\) CPUs.*/\1/p' <<<"$plan")
[ -n "$side" ] && [ -n "$cpus" ] && [ "$cpus" -le "$(nproc)" ] ||
  rb_fail "$case_name: no plan, or more CPUs than nproc's: $plan"
[ "$side" = "$((cpus < 6 ? cpus : 6))" ] && grep -qF "6 of 6 tracks to render" <<<"$plan" ||
  rb_fail "$case_name: not as many at once as the CPUs allow: $plan"
same_as_single "$out" "$RB_WORK/stderr"
[ -s "$out/02 $latin1.mp4" ] || rb_fail "$case_name: no file for the non-UTF-8 name"
[ ! -s "$RB_WORK/stdout" ] || rb_fail "$case_name: wrote to standard output"
echo "$case_name: 5 files as their single renders, the non-audio one failed and named: ok"

case_name="rerun"
touch -d '2001-01-01' "$out"/*
render "${opts[@]}" "$lib" --output-dir "$out"
[ "$RENDER_CODE" = 1 ] && grep -qF "0 written, 5 skipped (already there), 1 failed" "$RB_WORK/stderr" ||
  rb_fail "$case_name: exit $RENDER_CODE: $(tail -n1 "$RB_WORK/stderr")"
[ -z "$(find "$out" -type f -newermt '2001-01-02')" ] || rb_fail "$case_name: rewrote finished files"
echo "$case_name: finished files skipped: ok"

for case in "missing;$RB_WORK/none;does not exist" "a file;$RB_WORK/noise.wav;does not exist" \
  "unwritable;$RB_WORK/locked;cannot write into the output folder"; do
  IFS=';' read -r case_name dir message <<<"$case"
  mkdir -p "$RB_WORK/locked" && chmod 555 "$RB_WORK/locked" && chmod 755 "$RB_WORK"
  as_user=()
  # root writes anywhere: the unwritable folder is tried as nobody (with a home of its own, as
  # root's settings file cannot be read by nobody, a mistake the batch refuses first).
  [ "$case_name" = unwritable ] && [ "$(id -u)" = 0 ] &&
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$RB_WORK" XDG_CONFIG_HOME=)
  "${as_user[@]}" "$RENDER_BIN" "${opts[@]}" "$lib" --output-dir "$dir" </dev/null >"$RB_WORK/stdout" 2>"$RB_WORK/stderr"
  code=$?
  [ "$code" = 1 ] && grep -qF "$message" "$RB_WORK/stderr" ||
    rb_fail "output folder $case_name: exit $code: $(cat "$RB_WORK/stderr")"
  ! grep -q 'FAILED\|written' "$RB_WORK/stderr" || rb_fail "output folder $case_name: rendered: $(cat "$RB_WORK/stderr")"
  echo "output folder $case_name: refused before any render: ok"
done

case_name="three shards"
shards=$RB_WORK/shards
mkdir "$shards"
pids=()
for k in 0 1 2; do
  "$RENDER_BIN" "${opts[@]}" --encoder-threads 2 --shard "$k/3" "$lib" --output-dir "$shards" </dev/null \
    >/dev/null 2>"$RB_WORK/shard$k" &
  pids+=($!)
done
written=0
failures=0
for k in 0 1 2; do
  wait "${pids[$k]}"
  code=$?
  summary=$(tail -n1 "$RB_WORK/shard$k")
  failed=$(echo "$summary" | sed -n 's/.* \([0-9]*\) failed.*/\1/p')
  [ "$code" = "$([ "$failed" = 0 ] && echo 0 || echo 1)" ] || rb_fail "shard $k: exit $code: $summary"
  echo "$summary" | grep -q ' 0 skipped' || rb_fail "shard $k skipped another's file: $summary"
  written=$((written + $(echo "$summary" | sed -n 's/^ringbeat-render: \([0-9]*\) written.*/\1/p')))
  failures=$((failures + failed))
done
# Each input in one shard: five files written and the non-audio one failed, once each.
[ "$written" = 5 ] && [ "$failures" = 1 ] ||
  rb_fail "$case_name: $written files written and $failures failed in all, not 5 and 1: $(cat "$RB_WORK"/shard?)"
[ "$(cd "$shards" && ls -A)" = "$(cd "$out" && ls -A)" ] || rb_fail "$case_name: other files than the whole batch's"
# Given the encoder threads, every shard's renders have them, whatever its share.
for k in 0 1 2; do
  grep -qF -- "--encoder-threads 2 " "$RB_WORK/shard$k" || rb_fail "shard $k: $(head -n1 "$RB_WORK/shard$k")"
done
same_as_single "$shards" "$RB_WORK/shard0"
echo "$case_name: the whole batch's files, each written once: ok"

case_name="Ctrl+C mid-batch"
long=$RB_WORK/long
mkdir -p "$long/in" "$long/out"
# One more track than the CPUs (a batch runs at most one a CPU): one has not started when the
# first file is there, whatever the machine. That last one is long, so that it cannot also
# finish in the moment between the first file and the interrupt (a tiny render can, on two
# CPUs, where it starts as soon as the first ends).
tracks=$(($(nproc) + 1))
"$SIGNAL_MATCH" generate "$RB_WORK/long.wav" 20 >/dev/null || rb_fail "no long test signal"
for ((i = 1; i < tracks; i++)); do
  tone "$long/in/track $i.flac" 1.5 "Track $i"
  input_of["track $i"]="$long/in/track $i.flac"
done
ffmpeg -nostdin -v error -i "$RB_WORK/long.wav" -metadata title="Track $tracks" \
  -metadata artist="Batch" -y "$long/in/track $tracks.flac" || rb_fail "cannot make the long track"
input_of["track $tracks"]="$long/in/track $tracks.flac"
"$RENDER_BIN" "${opts[@]}" "$long/in" --output-dir "$long/out" </dev/null >/dev/null 2>"$RB_WORK/stderr" &
batch=$!
rb_poll 120 compgen -G "$long/out/*.mp4" >/dev/null || rb_fail "$case_name: no file came"
kill -INT "$batch"
wait "$batch"
code=$?
[ "$code" = 130 ] || rb_fail "$case_name: exit $code, not 130: $(cat "$RB_WORK/stderr")"
made=$(ls -A "$long/out" | wc -l)
[ "$made" -lt "$tracks" ] || rb_fail "$case_name: all $tracks finished before the interrupt"
for file in "$long/out"/*; do
  [[ "$file" == *.mp4 ]] || rb_fail "$case_name: left '$file'"
done
cp "$RB_WORK/stderr" "$RB_WORK/first.err"
# The first run's files as its renders made them, the rest as the rerun's.
mkdir "$long/first"
for file in "$long/out"/*; do mv "$file" "$long/first/"; done
for file in "$long/first"/*; do ln "$file" "$long/out/"; done
render "${opts[@]}" "$long/in" --output-dir "$long/out"
[ "$RENDER_CODE" = 0 ] && grep -qF "$((tracks - made)) written, $made skipped" "$RB_WORK/stderr" ||
  rb_fail "$case_name, resumed: exit $RENDER_CODE: $(tail -n1 "$RB_WORK/stderr")"
[ "$(ls -A "$long/out" | wc -l)" = "$tracks" ] || rb_fail "$case_name, resumed: $(ls -A "$long/out" | paste -sd,)"
same_as_single "$long/first" "$RB_WORK/first.err"
for file in "$long/first"/*; do rm "$long/out/${file##*/}"; done
same_as_single "$long/out" "$RB_WORK/stderr"
echo "$case_name: $made finished files kept, the rest made by the rerun, all as single renders: ok"

case_name="Ctrl+C in the final flush"
mkdir "$RB_WORK/flush"
# The file's own fsync (the first) held 3 s; the interrupt comes while it is held.
strace -f -qq -o "$RB_WORK/strace" -e trace=fsync -e inject=fsync:delay_enter=3000000:when=1 \
  "$RENDER_BIN" "${opts[@]}" "$lib/Side A/01 first song.flac" "$RB_WORK/flush/a.mp4" \
  </dev/null >/dev/null 2>"$RB_WORK/stderr" &
tracer=$!
rb_poll 10 pgrep -P "$tracer" >/dev/null || rb_fail "$case_name: the render did not start"
program=$(pgrep -P "$tracer")
in_fsync() { grep -qs '^74 ' /proc/"$program"/task/*/syscall; }  # x86-64's fsync
rb_poll -i 0.02 60 in_fsync || rb_fail "$case_name: never in fsync: $(cat "$RB_WORK/stderr")"
kill -INT "$program"
wait "$tracer"
code=$?
[ "$code" = 130 ] || rb_fail "$case_name: exit $code, not 130: $(cat "$RB_WORK/stderr")"
[ -z "$(ls -A "$RB_WORK/flush")" ] || rb_fail "$case_name: left $(ls -A "$RB_WORK/flush")"
grep -q 'DELAYED' "$RB_WORK/strace" || rb_fail "$case_name: the fsync was not held"
echo "$case_name: no file, no temporary, exit 130: ok"
