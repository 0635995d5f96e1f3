#!/usr/bin/env bash
# ringbeat-tempo over a music library made here (tests/lib/music_library.sh): one row per audio
# file, each the tool's answer for that file alone, the same for any --jobs, odd names quoted
# and escaped so they read back, the damaged file on stderr and in the exit code, nothing else
# of the library (playlist, text, image, links out and round) listed.
# Usage: tempo_library_test.sh TEMPO_TOOL
set -uo pipefail
tool=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../lib/music_library.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tempo-library.XXXXXX")
trap 'ml_cleanup; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

ml_make_library "$work/lib" || { echo "cannot make the library"; exit 1; }
cd "$work" || exit 1

"$tool" lib >jobs-default.csv 2>jobs-default.err
rc=$?
((rc == 1)) || fail "exit code $rc with a damaged file, expected 1"
[[ $(cat jobs-default.err) == "ringbeat-tempo: 'lib/Artist Two/damaged.mp3': "* ]] ||
  fail "stderr should name the damaged file alone: $(cat jobs-default.err)"
for jobs in 1 8; do
  "$tool" --jobs "$jobs" lib >"jobs-$jobs.csv" 2>/dev/null
  cmp -s jobs-default.csv "jobs-$jobs.csv" || fail "--jobs $jobs gives other rows: $(diff jobs-default.csv "jobs-$jobs.csv" | head -5)"
done

# Rows read back with Python's CSV reader and the escape undone: the library's audio files,
# each once, each with the answer the tool gives for it alone (its CSV's final row).
python3 - "$ML_AUDIO_LIST" "$tool" <<'EOF' || fail "rows do not read back as the library's files"
import csv, io, os, re, subprocess, sys

def unescape(text):
    out, i = bytearray(), 0
    raw = text.encode("utf-8")
    while i < len(raw):
        if raw[i:i + 2] == b"\\\\":
            out += b"\\"; i += 2
        elif raw[i:i + 2] == b"\\x":
            out.append(int(raw[i + 2:i + 4], 16)); i += 4
        else:
            out.append(raw[i]); i += 1
    return bytes(out)

expected = [p for p in open(sys.argv[1], "rb").read().split(b"\0") if p]
work = os.getcwdb() + b"/"
expected = sorted(p[len(work):] if p.startswith(work) else p for p in expected)
with open("jobs-default.csv", newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
assert rows[0] == ["path", "bpm"], rows[0]
paths = [unescape(r[0]) for r in rows[1:]]
bad = 0
if sorted(paths) != expected:
    print("listed but not audio:", sorted(set(paths) - set(expected)))
    print("audio but not listed:", sorted(set(expected) - set(paths)))
    bad += 1
if len(set(paths)) != len(paths):
    print("a file listed twice"); bad += 1
for path, row in zip(paths, rows[1:]):
    if not re.fullmatch(r"\d+\.\d", row[1]):
        print("not a one-decimal tempo:", row); bad += 1
    alone = subprocess.run([sys.argv[2], path], capture_output=True, check=True).stdout
    final = alone.decode().splitlines()[-1]
    if final != "final," + row[1]:
        print(path, "alone:", final, "in the library:", row[1]); bad += 1
print(len(paths), "rows checked")
sys.exit(1 if bad else 0)
EOF

# On a terminal the progress bar counts the files (in a pipe, above, stderr held the failure
# alone).
script -qec "'$tool' --jobs 2 lib >/dev/null" /dev/null </dev/null >terminal.txt 2>&1
files=$(find lib -type f -printf x | wc -c)  # the audio, and what is passed over
grep -q "100%  $files files done, 0 left" terminal.txt || fail "no progress bar on a terminal: $(tr '\r' '\n' <terminal.txt | tail -3)"
grep -q "damaged.mp3" terminal.txt || fail "the failure not shown beside the bar"

# Named inputs keep their order; a missing one is reported and the others are still done.
first=$(tr '\0' '\n' <"$ML_AUDIO_LIST" | sed -n 2p)
second=$(tr '\0' '\n' <"$ML_AUDIO_LIST" | sed -n 5p)
"$tool" "$second" missing.flac "$first" >named.csv 2>named.err
rc=$?
((rc == 1)) || fail "exit code $rc with a missing input, expected 1"
[[ $(sed -n 1p named.csv) == path,bpm && $(wc -l <named.csv) == 3 ]] || fail "named rows: $(cat named.csv)"
grep -q "^ringbeat-tempo: 'missing.flac': No such file or directory$" named.err || fail "missing input: $(cat named.err)"
"$tool" "$first" "$second" >both.csv 2>both.err || fail "two good files: exit $?: $(cat both.err)"
[[ -z $(cat both.err) ]] || fail "stderr for two good files: $(cat both.err)"

# Folding: every row within the range, each an octave of the unfolded one.
"$tool" --min-bpm 85 --max-bpm 170 lib >folded.csv 2>/dev/null
python3 - <<'EOF' || fail "--min-bpm/--max-bpm rows"
import csv, math
plain = list(csv.reader(open("jobs-default.csv", newline="", encoding="utf-8")))[1:]
folded = list(csv.reader(open("folded.csv", newline="", encoding="utf-8")))[1:]
assert [r[0] for r in plain] == [r[0] for r in folded]
for p, f in zip(plain, folded):
    a, b = float(p[1]), float(f[1])
    assert 85 <= b <= 170, f
    assert abs(math.log2(b / a) - round(math.log2(b / a))) < 0.01, (p, f)
print(sum(p[1] != f[1] for p, f in zip(plain, folded)), "rows folded")
EOF

((failures == 0)) && echo "PASS"
exit $((failures > 0))
