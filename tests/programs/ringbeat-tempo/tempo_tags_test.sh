#!/usr/bin/env bash
# ringbeat-tempo --write-tags over the music library of tests/lib/music_library.sh:
# - every taggable file gets its row's tempo, read back by TagLib (tag_probe), by ffprobe and by
#   mutagen, in the format's own form (whole or one decimal); its decoded audio is
#   sample-identical (ffmpeg's md5 of the decoded stream) and every other tag and the cover
#   are unchanged (mutagen); no temporary is left;
# - --skip-tagged leaves tagged files alone without decoding them (one with its audio ruined
#   still gives its tag's tempo);
# - a file with a second hard link, a read-only file, a read-only folder and a full disk (a
#   small tmpfs, skipped where mounting is not allowed) are refused, untouched;
# - SIGKILL at 20 random moments of a tagging run (5 with a sanitized tool): each file is then byte-identical to its
#   original or to its tagged form, and a rerun finishes the job and cleans what was left;
#   SIGINT the same, with nothing left behind.
# Usage: tempo_tags_test.sh TEMPO_TOOL TAG_PROBE
set -uo pipefail
tool=$(readlink -f "$1")
probe=$(readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../lib/music_library.sh"
py=/usr/bin/python3  # Debian's, with python3-mutagen

work=$(mktemp -d "${TMPDIR:-/tmp}/tempo-tags.XXXXXX")
mounted=
cleanup() {
  [[ -n $mounted ]] && umount "$mounted" 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null
  ml_cleanup
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

ml_make_library "$work/original" || { echo "cannot make the library"; exit 1; }
cd "$work" || exit 1
cp -a original lib

"$tool" --write-tags lib >tagged.csv 2>tagged.err
rc=$?
((rc == 1)) || fail "exit code $rc (the damaged file), expected 1"
[[ $(cat tagged.err) == "ringbeat-tempo: 'lib/Artist Two/damaged.mp3': "* ]] ||
  fail "stderr should name the damaged file alone: $(cat tagged.err)"
[[ -z $(find lib -name '.*.rbtag-*') ]] || fail "temporaries left after a normal run"
"$tool" lib >plain.csv 2>/dev/null
cmp -s plain.csv tagged.csv || fail "rows with --write-tags differ from the rows without"

# The tempo read back three ways, and the rest kept.
$py - "$probe" <<'EOF' || fail "tags read back"
import csv, subprocess, sys, mutagen

def unescape(text):
    out, i, raw = bytearray(), 0, text.encode()
    while i < len(raw):
        if raw[i:i + 2] == b"\\\\": out += b"\\"; i += 2
        elif raw[i:i + 2] == b"\\x": out.append(int(raw[i + 2:i + 4], 16)); i += 4
        else: out.append(raw[i]); i += 1
    return bytes(out)

TEMPO_KEYS = {"TBPM", "BPM", "bpm", "tmpo"}
WHOLE = (b".mp3", b".wav", b".aiff", b".m4a")

def tempo_of(tags):
    for key in TEMPO_KEYS:
        if tags is not None and key in tags:
            value = tags[key]
            value = value.text[0] if hasattr(value, "text") else value
            value = value[0] if isinstance(value, list) else value
            return str(value)
    return None

def rest_of(m):
    kept = []
    for key in (m.tags.keys() if m.tags is not None else []):
        if key.split(":")[0] in TEMPO_KEYS:
            continue
        value = m.tags[key]
        kept.append((key, repr(getattr(value, "data", None)) if hasattr(value, "data") else repr(value)))
    kept += [("picture", p.data) for p in getattr(m, "pictures", [])]
    return sorted(kept, key=repr)

def decoded_md5(path):
    return subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-f", "md5", "-"],
                          capture_output=True, check=True).stdout

rows = list(csv.reader(open("tagged.csv", newline="", encoding="utf-8")))[1:]
paths = [unescape(r[0]) for r in rows]
probed = subprocess.run([sys.argv[1]] + paths, capture_output=True, check=True).stdout.decode().splitlines()
bad = 0
for (row, path, taglib) in zip(rows, paths, probed):
    expected = str(round(float(row[1]))) if path.lower().endswith(WHOLE) else row[1]
    original = b"original" + path[len(b"lib"):]
    m, before = mutagen.File(path), mutagen.File(original)
    got = {"taglib": taglib, "mutagen": tempo_of(m.tags)}
    ffprobe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags:stream_tags",
                              "-of", "flat", path], capture_output=True, check=True).stdout.decode()
    for line in ffprobe.splitlines():
        key, _, value = line.partition("=")
        if key.split(".")[-1].lower() in ("tbpm", "bpm"):
            got["ffprobe"] = value.strip('"')
    # FFmpeg 5.1's ffprobe shows no MP4 tmpo and no TBPM of a WAV's ID3 chunk (seen here):
    # TagLib and mutagen read those.
    if not path.endswith((b".m4a", b".wav")) and "ffprobe" not in got:
        got["ffprobe"] = None
    for reader, value in got.items():
        if value != expected:
            print(path, reader, "reads", value, "expected", expected); bad += 1
    if getattr(before.tags, "version", None) not in (None, getattr(m.tags, "version", None)):
        print(path, "ID3v2 version", before.tags.version, "became", m.tags.version); bad += 1
    if rest_of(m) != rest_of(before):
        print(path, "other tags or pictures changed"); bad += 1
    if decoded_md5(path) != decoded_md5(original):
        print(path, "decodes to other samples"); bad += 1
    if before.tags is not None and tempo_of(before.tags) is not None:
        print(path, "the original held a tempo already"); bad += 1
pictures = sum(1 for p in paths if mutagen.File(p).tags is not None and
               any(k.startswith("APIC") or k == "covr" for k in mutagen.File(p).tags.keys())) + \
           sum(len(getattr(mutagen.File(p), "pictures", [])) for p in paths)
print(len(rows), "files checked,", pictures, "with a cover")
sys.exit(1 if bad or len(rows) != 48 or pictures < 18 else 0)
EOF

# --skip-tagged reads the tag and not the audio: a tagged FLAC whose audio is ruined keeps its row.
flac=$(find lib -name '*.flac' -print -quit)
ruined=$work/ruined.flac
cp "$flac" "$ruined"
size=$(stat -c %s "$ruined")
dd if=/dev/zero of="$ruined" bs=1 seek=$((size - 20000)) count=20000 conv=notrunc status=none
held=$("$probe" "$ruined")
out=$("$tool" --skip-tagged "$ruined" 2>&1)
[[ $out == "path,bpm"$'\n'"$ruined,$held" ]] || fail "--skip-tagged: $out"
"$tool" --write-tags --skip-tagged lib >skipped.csv 2>/dev/null
[[ $(wc -l <skipped.csv) == $(wc -l <tagged.csv) ]] || fail "--skip-tagged rows: $(head -3 skipped.csv)"

# Refusals: the file byte-identical afterwards, a clear message, nothing left.
refuse() {  # refuse WHAT FILE EXPECTED-MESSAGE
  local what=$1 file=$2 message=$3 before err
  before=$(md5sum <"$file")
  err=$("$tool" --write-tags "$file" 2>&1 >/dev/null)
  [[ $err == *"not tagged: $message"* ]] || fail "$what: $err"
  [[ $(md5sum <"$file") == "$before" ]] || fail "$what: the file changed"
  [[ -z $(find "$(dirname "$file")" -maxdepth 1 -name '.*.rbtag-*') ]] || fail "$what: a temporary was left"
}
mkdir refusals
n=0
while IFS= read -r -d '' file; do
  n=$((n + 1)); cp "$file" "refusals/$n.flac"
done < <(find original -name '*.flac' -print0)
some=(refusals/1.flac refusals/2.flac refusals/3.flac)
ln "${some[0]}" refusals/second-name.flac
refuse "a hard link" "${some[0]}" "the file has 2 hard links"
chmod 444 "${some[1]}"
refuse "a read-only file" "${some[1]}" "the file is read-only"
mkdir ro && cp "${some[2]}" ro/ && chmod 555 ro
refuse "a read-only folder" "ro/$(basename "${some[2]}")" "its folder is read-only"
chmod 755 ro

mkdir small
if mount -t tmpfs -o size=1000k tmpfs small 2>/dev/null; then
  mounted=$work/small
  wav=$(find original -name '*.wav' -print -quit)  # about 700 kB: no room for its copy
  cp "$wav" small/full.wav
  refuse "a full disk" small/full.wav "cannot write its copy: No space left on device"
else
  echo "SKIP: the full disk (no tmpfs can be mounted here)"
fi

# The tagged form of every file, to compare killed runs with.
declare -A tagged_sum original_sum
while IFS= read -r -d '' file; do
  rel=${file#original/}
  original_sum[$rel]=$(md5sum <"$file")
  tagged_sum[$rel]=$(md5sum <"lib/$rel")
done < <(find original -type f -print0)

check_each_whole() {  # check_each_whole WHAT: each file original or tagged, byte for byte
  local file rel sum bad=0
  while IFS= read -r -d '' file; do
    rel=${file#crash/}
    sum=$(md5sum <"$file")
    [[ $sum == "${original_sum[$rel]}" || $sum == "${tagged_sum[$rel]}" ]] || { echo "$1: $rel is neither"; bad=1; }
  done < <(find crash -type f ! -name '.*.rbtag-*' -print0)
  return $bad
}

start=$(date +%s%N)
cp -a original crash && "$tool" --write-tags crash >/dev/null 2>&1
run_ns=$(($(date +%s%N) - start))
rm -rf crash
kills=0 left=0
# The kill moments test the copy-and-rename's atomicity, the same code in every build; under a
# sanitizer each rerun re-tags the whole library ten to twenty times slower, so there five
# moments check the runs' memory and threads and the plain build checks twenty.
kill_runs=20
case $(ldd "$tool" 2>/dev/null) in *libasan.so* | *libtsan.so*) kill_runs=5 ;; esac
for i in $(seq 1 "$kill_runs"); do
  cp -a original crash
  "$tool" --write-tags --jobs 4 crash >/dev/null 2>&1 &
  pid=$!
  sleep "$(awk -v r="$RANDOM" -v n="$run_ns" 'BEGIN { printf "%.3f", r / 32768 * n / 1e9 }')"
  kill -KILL "$pid" 2>/dev/null && kills=$((kills + 1))
  wait "$pid" 2>/dev/null
  check_each_whole "SIGKILL $i" || fail "SIGKILL $i left a file neither original nor tagged"
  left=$((left + $(find crash -name '.*.rbtag-*' | wc -l)))
  "$tool" --write-tags crash >/dev/null 2>rerun.err
  for rel in "${!tagged_sum[@]}"; do
    [[ $(md5sum <"crash/$rel") == "${tagged_sum[$rel]}" ]] ||
      { fail "after SIGKILL $i the rerun left $rel untagged; it said: $(grep -v damaged.mp3 rerun.err)"; break; }
  done
  [[ -z $(find crash -name '.*.rbtag-*') ]] || fail "after SIGKILL $i the rerun left a temporary"
  rm -rf crash
done
echo "SIGKILL: $kills runs killed mid-way, $left temporaries left by them, all cleaned by the reruns"

for i in 1 2 3; do
  cp -a original crash
  "$tool" --write-tags --jobs 4 crash >/dev/null 2>&1 &
  pid=$!
  sleep "$(awk -v r="$RANDOM" -v n="$run_ns" 'BEGIN { printf "%.3f", r / 32768 * n / 1e9 }')"
  kill -INT "$pid" 2>/dev/null
  wait "$pid"
  rc=$?
  ((rc == 130 || rc == 1)) || fail "SIGINT $i: exit code $rc"
  check_each_whole "SIGINT $i" || fail "SIGINT $i left a file neither original nor tagged"
  [[ -z $(find crash -name '.*.rbtag-*') ]] || fail "SIGINT $i left a temporary"
  rm -rf crash
done

((failures == 0)) && echo "PASS"
exit $((failures > 0))
