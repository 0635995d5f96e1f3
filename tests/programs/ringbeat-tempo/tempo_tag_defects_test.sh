#!/usr/bin/env bash
# ringbeat-tempo --write-tags --skip-tagged, once, over a small library of the files tagging
# got wrong before, one row of the table below each; then, as root, a run as an ordinary user
# over another user's file.
#   crate      L/_links/song.ogg, a link sorting before its target L/a/song.ogg: the target
#              is tagged (once), the link stays a link
#   id3v1      an MP3 with an ID3v1 tag only: the ID3v1 tag kept as it was (mutagen reads it
#              from the file's last 128 bytes) beside a new ID3v2.3 tag holding TBPM and the
#              ID3v1 tag's fields (so FFmpeg, which shows ID3v1 only without ID3v2, sees them)
#   comma      --skip-tagged with TBPM "128,5": one CSV field holding the tag's text
#   forged     --skip-tagged with a Vorbis BPM "120\nx,"y": one field, no forged row
#   fields     FLAC and Ogg Vorbis comments with an empty field, a field with no '=' and
#              lower-case keys: every field kept byte for byte, in its order, BPM added
#   layout-*   FLAC files without padding (another block after the comment), without a comment block, with STREAMINFO alone, with
#              padding too small for the new field, behind an ID3v2 tag; an Ogg comment over
#              many pages: the same, the audio and the other blocks as they were
#   attrs      extended attributes (KDE's rating, tags) and an ACL: the same on the tagged file
#   stale      copies left by a killed run for files since renamed: an old one removed, one just
#              made (another run's, at work) left
#   damaged    a truncated FLAC and an MP3 with a stretch of noise: named on stderr as analysed
#              with a damaged stretch, in a plain run too
#   owner      (root only) a writable file of another user, run as an ordinary user: refused
#              with its owner named, untouched; the user's own file beside it tagged
# Usage: tempo_tag_defects_test.sh TEMPO_TOOL
set -uo pipefail
tool=$(readlink -f "$1")
py=/usr/bin/python3  # Debian's, with python3-mutagen

work=$(mktemp -d "${TMPDIR:-/tmp}/tag-defects.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$work" || exit 1

ffmpeg -nostdin -v error -f lavfi -i "aevalsrc='if(lt(mod(t\,0.5)\,0.015)\,sin(2*PI*1200*t)*0.8\,0)':d=4:s=44100" \
  -ac 2 click.wav || exit 1
mkdir -p lib/L/a lib/L/_links
enc() { ffmpeg -nostdin -v error -i click.wav "$@" || exit 1; }
enc -c:a libvorbis -metadata title=Crate lib/L/a/song.ogg
ln -s ../a/song.ogg lib/L/_links/song.ogg
enc -c:a libmp3lame -b:a 128k -id3v2_version 0 -write_xing 0 lib/id3v1.mp3
enc -c:a libmp3lame -b:a 128k -id3v2_version 3 lib/held-comma.mp3
enc -c:a libvorbis lib/held-forged.ogg
enc -c:a libvorbis lib/fields.ogg
enc -c:a flac lib/fields.flac
for layout in no-padding no-comment info-only outgrown id3v2; do cp lib/fields.flac "lib/layout-$layout.flac"; done
cp lib/fields.ogg lib/layout-pages.ogg
enc -c:a flac -metadata title=Attributes lib/attrs.flac
enc -c:a flac lib/truncated.flac
enc -c:a libmp3lame -b:a 128k lib/noisy.mp3
truncate -s $(($(stat -c %s lib/truncated.flac) * 85 / 100)) lib/truncated.flac
dd if=/dev/urandom of=lib/noisy.mp3 bs=1 seek=20000 count=4000 conv=notrunc status=none
$py - <<'EOF' || { echo "cannot make the library"; exit 1; }
import os, struct, mutagen.id3 as id3
from mutagen.ogg import OggPage
from mutagen.oggvorbis import OggVorbis

with open("lib/id3v1.mp3", "ab") as f:
    f.write(id3.MakeID3v1({"TIT2": id3.TIT2(text=["Only v1"]), "TPE1": id3.TPE1(text=["Old Artist"]),
                           "TALB": id3.TALB(text=["Old Album"]), "TDRC": id3.TDRC(text=["1999"]),
                           "TRCK": id3.TRCK(text=["7"]), "TCON": id3.TCON(text=["Rock"]),
                           "COMM": id3.COMM(text=["kept"])}))
held = id3.ID3("lib/held-comma.mp3")
held.add(id3.TBPM(encoding=0, text=["128,5"]))
held.save(v2_version=3)
forged = OggVorbis("lib/held-forged.ogg")
forged["BPM"] = ['120\nx,"y']
forged.save()

FIELDS = [b"title=Lower Case", b"COMMENT=", b"a field with no sign", b"ARTIST=One", b"artist=Two", b"=no key"]

def comment(fields):
    vendor = b"test vendor"
    body = struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", len(fields))
    return body + b"".join(struct.pack("<I", len(f)) + f for f in fields)

# The Ogg comment packet replaced as mutagen replaces it in its own saves.
def set_ogg_comment(path, fields):
    with open(path, "r+b") as f:
        pages = [OggPage(f)]
        while len(pages) < 2 or not (pages[-1].complete or len(pages[-1].packets) > 1):
            pages.append(OggPage(f))
        old = [p for p in pages if p.sequence >= 1]
        packets = OggPage.to_packets(old, strict=False)
        packets[0] = b"\x03vorbis" + comment(fields) + b"\x01"
        OggPage.replace(f, old, OggPage._from_packets_try_preserve(packets, old))
set_ogg_comment("lib/fields.ogg", FIELDS)
set_ogg_comment("lib/layout-pages.ogg", FIELDS + [b"LYRICS=" + b"la " * 30000])  # over many pages

# The FLAC metadata blocks rebuilt by change(blocks), prefix (an ID3v2 tag) before them.
def set_flac_blocks(path, change, prefix=b""):
    data = open(path, "rb").read()
    at, blocks = 4, []
    while True:
        kind, size = data[at] & 0x7F, int.from_bytes(data[at + 1:at + 4], "big")
        last = data[at] & 0x80
        blocks.append([kind, data[at + 4:at + 4 + size]])
        at += 4 + size
        if last: break
    blocks = change(blocks)
    out = prefix + b"fLaC"
    for i, (kind, body) in enumerate(blocks):
        out += bytes([kind | (0x80 if i == len(blocks) - 1 else 0)]) + len(body).to_bytes(3, "big") + body
    open(path, "wb").write(out + data[at:])
def with_comment(fields):
    return lambda blocks: [[k, comment(fields) if k == 4 else b] for k, b in blocks]
set_flac_blocks("lib/fields.flac", with_comment(FIELDS))
set_flac_blocks("lib/layout-no-padding.flac",  # an application's block after the comment
                lambda blocks: [b for b in with_comment(FIELDS)(blocks) if b[0] != 1] + [[2, b"rbts" + bytes(100)]])
set_flac_blocks("lib/layout-no-comment.flac", lambda blocks: [b for b in blocks if b[0] != 4])
set_flac_blocks("lib/layout-info-only.flac", lambda blocks: blocks[:1])
set_flac_blocks("lib/layout-outgrown.flac",  # the new field no longer fits in the padding
                lambda blocks: [[k, b[:len(b) - 8]] if k == 1 else [k, b] for k, b in with_comment(FIELDS)(blocks)])
frame = b"TIT2" + struct.pack(">I", 8) + b"\0\0" + b"\0Before"
set_flac_blocks("lib/layout-id3v2.flac", with_comment(FIELDS),
                b"ID3\x03\0\0" + bytes([0, 0, 0, len(frame)]) + frame)

# ACL: owner rw, user 4242 r, group r, mask r, other r (the kernel's xattr form)
acl = struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in
      [(1, 6, 0xFFFFFFFF), (2, 4, 4242), (4, 4, 0xFFFFFFFF), (0x10, 4, 0xFFFFFFFF), (0x20, 4, 0xFFFFFFFF)])
try:
    os.setxattr("lib/attrs.flac", "user.baloo.rating", b"8")
    os.setxattr("lib/attrs.flac", "user.xdg.tags", b"dj,warm-up")
    os.setxattr("lib/attrs.flac", "system.posix_acl_access", acl)
except OSError as error:  # a file system without user attributes or ACLs (tmpfs before Linux 6.6)
    open("attrs-unsupported", "w").write(str(error))
EOF
printf 'left' >lib/.gone.flac.rbtag-AbC123 && touch -d '1 hour ago' lib/.gone.flac.rbtag-AbC123
printf 'live' >lib/.fresh.flac.rbtag-XyZ789
cp -a lib original
# The damage is named without --write-tags too, from the analysis' own decoding.
"$tool" original/truncated.flac original/noisy.mp3 original/fields.flac original/id3v1.mp3 >plain.csv 2>plain.err

"$tool" --write-tags --skip-tagged lib >rows.csv 2>rows.err
echo "exit code $?"
cat rows.err

[[ -e attrs-unsupported ]] && echo "SKIP: attrs ($(cat attrs-unsupported))"
$py - <<'EOF' || fail "the rows"
import csv, os, struct, subprocess, sys, mutagen, mutagen.id3 as id3
from mutagen.ogg import OggPage

bad = 0
def check(ok, what):
    global bad
    if not ok:
        print("FAIL:", what); bad += 1

rows = list(csv.reader(open("rows.csv", newline="", encoding="utf-8")))
check(all(len(r) == 2 for r in rows), f"rows of two fields: {rows}")
row = {r[0]: r[1] for r in rows[1:]}
err = open("rows.err", encoding="utf-8", errors="replace").read()

# crate
check("lib/L/_links/song.ogg" in row and "lib/L/a/song.ogg" not in row, f"crate rows: {sorted(row)}")
check(os.path.islink("lib/L/_links/song.ogg"), "crate: the link is no longer a link")
bpm = mutagen.File("lib/L/a/song.ogg").get("bpm")
check(bpm == [row.get("lib/L/_links/song.ogg")], f"crate: the target holds {bpm}")
check("song.ogg" not in err, "crate: stderr names it")

# id3v1
before, after = open("original/id3v1.mp3", "rb").read(), open("lib/id3v1.mp3", "rb").read()
v1 = id3.ParseID3v1(after[-128:]) if after[-128:-125] == b"TAG" else None
check(after[-128:] == before[-128:] and v1 and str(v1["TALB"]) == "Old Album", f"id3v1: the ID3v1 tag {v1}")
tags = id3.ID3("lib/id3v1.mp3", load_v1=False) if after[:3] == b"ID3" else None
check(tags is not None and tags.version[:2] == (2, 3) and
      str(tags.get("TBPM")) == str(round(float(row.get("lib/id3v1.mp3", "0")))),
      f"id3v1: no ID3v2.3 tag with the row's TBPM: {tags and tags.pprint()}")
# Readers that prefer the ID3v2 tag (FFmpeg, and ringbeat's titles through it) see the same
def ffprobe_tags(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "flat", path],
                         capture_output=True, check=True).stdout.decode()
    return sorted(l.split(".", 2)[2].lower() for l in out.splitlines() if "tbpm" not in l.lower())
check(ffprobe_tags("lib/id3v1.mp3") == ffprobe_tags("original/id3v1.mp3") and len(ffprobe_tags("lib/id3v1.mp3")) == 7,
      f"id3v1: FFmpeg sees {ffprobe_tags('lib/id3v1.mp3')}, before {ffprobe_tags('original/id3v1.mp3')}")

# comma, forged
check(row.get("lib/held-comma.mp3") == "128,5", f"comma: {row.get('lib/held-comma.mp3')!r}")
check(row.get("lib/held-forged.ogg") == '120\nx,"y', f"forged: {row.get('lib/held-forged.ogg')!r}")
for name in ("held-comma.mp3", "held-forged.ogg"):
    check(open("lib/" + name, "rb").read() == open("original/" + name, "rb").read(), name + " was changed")

# fields: the raw comment, field by field
def flac_blocks(data):
    at = data.index(b"fLaC") + 4
    blocks = []
    while True:
        size = int.from_bytes(data[at + 1:at + 4], "big")
        blocks.append((data[at] & 0x7F, data[at + 4:at + 4 + size]))
        at += 4 + size
        if data[at - 4 - size] & 0x80: return blocks

def fields_of(path):
    data = open(path, "rb").read()
    if path.endswith(".flac"):
        body = [b for k, b in flac_blocks(data) if k == 4]
        if not body: return []
        body = body[0]
    else:
        with open(path, "rb") as f:
            pages = [OggPage(f)]
            while len(pages) < 3 or not (pages[-1].complete or len(pages[-1].packets) > 1):
                pages.append(OggPage(f))
        packets = []
        for page in pages:
            for i, packet in enumerate(page.packets):
                if i == 0 and page.continued: packets[-1] += packet
                else: packets.append(packet)
        body = packets[1][7:]
    vendor = struct.unpack("<I", body[:4])[0]
    at = 4 + vendor
    count, at = struct.unpack("<I", body[at:at + 4])[0], at + 4
    out = []
    for _ in range(count):
        size = struct.unpack("<I", body[at:at + 4])[0]
        out.append(body[at + 4:at + 4 + size]); at += 4 + size
    return out
def decoded(path):
    return subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-f", "md5", "-"],
                          capture_output=True, check=True).stdout
layouts = [n for n in os.listdir("original") if n.startswith("layout-")]
for name in ["fields.ogg", "fields.flac"] + layouts:
    was, now = fields_of("original/" + name), fields_of("lib/" + name)
    kept = [f for f in now if not f.upper().startswith(b"BPM=")]
    check(kept == was, f"{name}: fields {[f[:40] for f in was]} became {[f[:40] for f in now]}")
    check(b"BPM=" + row.get("lib/" + name, "").encode() in now, f"{name}: no BPM field: {[f[:40] for f in now]}")
    check(decoded("lib/" + name) == decoded("original/" + name), f"{name}: decodes to other samples")
    if name.endswith(".flac"):
        before, after = open("original/" + name, "rb").read(), open("lib/" + name, "rb").read()
        others = lambda data: [b for b in flac_blocks(data) if b[0] not in (1, 4)]
        check(others(after) == others(before), f"{name}: the other metadata blocks changed")
        check(after[:after.index(b"fLaC")] == before[:before.index(b"fLaC")], f"{name}: the ID3v2 tag before it changed")
check(len(layouts) == 6, f"layouts: {layouts}")

# attrs
for name in ([] if os.path.exists("attrs-unsupported") else
             ["user.baloo.rating", "user.xdg.tags", "system.posix_acl_access"]):
    was = os.getxattr("original/attrs.flac", name)
    try: now = os.getxattr("lib/attrs.flac", name)
    except OSError as e: now = e
    check(now == was, f"attrs: {name} was {was!r}, now {now!r}")
check(mutagen.File("lib/attrs.flac").get("bpm") == [row.get("lib/attrs.flac")], "attrs: not tagged")

# stale
check(not os.path.exists("lib/.gone.flac.rbtag-AbC123"), "stale: the old copy of a renamed file is left")
check(os.path.exists("lib/.fresh.flac.rbtag-XyZ789"), "stale: a copy just made was removed")

# damaged
for name in ("truncated.flac", "noisy.mp3"):
    check(f"'lib/{name}': analysed with a damaged stretch" in err, f"damaged: {name} not named: {err}")
for name in ["fields.ogg", "fields.flac", "attrs.flac", "id3v1.mp3", "L/a/song.ogg"] + layouts:
    check(name not in err, f"{name} is named on stderr")
plain = open("plain.err", encoding="utf-8", errors="replace").read()
for name in ("truncated.flac", "noisy.mp3"):
    check(f"'original/{name}': analysed with a damaged stretch" in plain, f"damaged: {name} not named in a plain run: {plain}")
for name in ("fields.flac", "id3v1.mp3"):
    check(name not in plain, f"{name} is named on stderr in a plain run")
print(len(rows) - 1, "rows checked")
sys.exit(1 if bad else 0)
EOF

# owner: as root, the run is made as an ordinary user over a folder that user may write in.
as_user() { setpriv --reuid=4244 --regid=4244 --clear-groups "$@"; }
if [[ $(id -u) == 0 ]] && command -v setpriv >/dev/null; then
  mkdir -m 755 shared && chmod 755 "$work"
  cp original/attrs.flac shared/theirs.flac && cp original/attrs.flac shared/mine.flac && chmod 666 shared/theirs.flac
fi
if [[ ! -d shared ]]; then
  echo "SKIP: owner (needs root and setpriv to run as another user)"
elif ! { chown 4243:4243 shared/theirs.flac && chown 4244:4244 shared/mine.flac shared; } 2>/dev/null; then
  echo "SKIP: owner (files cannot be given to other users here)"
elif ! as_user test -x "$tool" -a -x "$work/shared"; then
  echo "SKIP: owner (an ordinary user cannot reach the tool or $work)"
else
  before=$(md5sum <shared/theirs.flac)
  err=$(as_user "$tool" --write-tags shared 2>&1 >/dev/null)
  [[ $err == *"'shared/theirs.flac': not tagged: its owner and group (4243:4243) cannot be kept"* ]] ||
    fail "owner: $err"
  [[ $(md5sum <shared/theirs.flac) == "$before" && $(stat -c %u shared/theirs.flac) == 4243 ]] ||
    fail "owner: the other user's file changed"
  [[ $(stat -c %u shared/mine.flac) == 4244 && $(md5sum <shared/mine.flac) != "$before" ]] ||
    fail "owner: the user's own file was not tagged"
  [[ -z $(find shared -name '.*.rbtag-*') ]] || fail "owner: a copy was left"
fi

((failures == 0)) && echo "PASS"
exit $((failures > 0))
