#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into a fresh root and checks it the
# way a desktop and Debian's tools see it: the files, the menu entry, the icon, the manual pages,
# the dependencies, the installed tempo tool, and lintian.
#
# Usage: package_test.sh SOURCE_DIR BUILD_DIR VERSION CPACK CMAKE
set -euo pipefail

src=$1 build=$2 version=$3 cpack=$4 cmake=$5

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
# For a group of checks: mark where it starts, then report ok only if nothing in it failed.
group() { group_start=$failures; }
pass_group() { [ "$failures" -ne "$group_start" ] || pass "$@"; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export LC_ALL=C.UTF-8

# --- The package --------------------------------------------------------------------------------
arch=$(dpkg --print-architecture)
deb=$tmp/out/ringbeat_${version}_${arch}.deb
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
if [ ! -f "$deb" ]; then
  ls -l "$tmp/out"
  echo "FAIL: no $(basename "$deb") was built"
  exit 1
fi
pass "built $(basename "$deb")"

root=$tmp/root
dpkg -x "$deb" "$root"

# Exactly these files, nothing stray (no libraries, headers or test helpers of the build).
expected_files="usr/bin/ringbeat
usr/bin/ringbeat-render
usr/bin/ringbeat-tempo
usr/share/applications/ringbeat.desktop
usr/share/doc/ringbeat/changelog.gz
usr/share/doc/ringbeat/copyright
usr/share/icons/hicolor/scalable/apps/ringbeat.svg
usr/share/man/man1/ringbeat-render.1.gz
usr/share/man/man1/ringbeat-tempo.1.gz
usr/share/man/man1/ringbeat.1.gz"
actual_files=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual_files" = "$expected_files" ]; then
  pass "the package holds exactly the expected files"
else
  fail "the package's files differ from the expected ones (< expected, > packaged):"
  diff <(echo "$expected_files") <(echo "$actual_files") || true
fi

# --- Control fields and dependencies ------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
for check in "Package=ringbeat" "Version=$version" "Architecture=$arch" "Section=sound"; do
  name=${check%%=*} want=${check#*=}
  got=$(field "$name")
  [ "$got" = "$want" ] && pass "$name: $got" || fail "$name is '$got', expected '$want'"
done
depends=$(field Depends)
echo "Depends: $depends"
# Every library the programs link must come through Depends: find the Debian package that holds
# the copy the loader picks on this machine and look for it there.
depends_names=" $(echo "$depends" | sed 's/([^)]*)//g; s/[,|]/ /g') "
owner_of() {  # the package that holds a file, whichever of /lib and /usr/lib dpkg knows it by
  local path=$1 candidate
  for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr${path#/usr}"; do
    dpkg -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return
  done
  return 0
}
# Whether a package that Depends names depends on owner itself: Debian's libtag1v5 is the name
# shlibs give, and it pulls in the flavour that holds the library (libtag1v5-vanilla).
pulled_in() {
  local name
  for name in $depends_names; do
    dpkg-query -W -f='${Depends}\n' "$name" 2>/dev/null | sed 's/([^)]*)//g; s/[,|]/ /g' |
      tr ' ' '\n' | grep -qxF "$1" && return 0
  done
  return 1
}
group
for program in ringbeat ringbeat-tempo ringbeat-render; do
  bin=$root/usr/bin/$program
  needed=$(objdump -p "$bin" | awk '$1 == "NEEDED" { print $2 }')
  while read -r soname path; do
    # Only the libraries the program names itself; theirs are their packages' business.
    grep -qxF "$soname" <<<"$needed" || continue
    owner=$(owner_of "$path")
    if [ -z "$owner" ]; then
      fail "$program loads $path ($soname), which no installed package holds"
    elif [[ "$depends_names" != *" $owner "* ]] && ! pulled_in "$owner"; then
      fail "$program loads $soname from $owner, which Depends does not name"
    fi
  done < <(ldd "$bin" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }')
done
pass_group "Depends names the package of every library the programs link"

# --- The programs -------------------------------------------------------------------------------
group
for program in ringbeat ringbeat-tempo ringbeat-render; do
  bin=$root/usr/bin/$program
  [ -x "$bin" ] || fail "$program is not executable"
  file -b "$bin" | grep -q ', stripped' || fail "$program is not stripped: $(file -b "$bin")"
  if objdump -p "$bin" | grep -Eq '^ *(RPATH|RUNPATH) '; then
    fail "$program carries a library search path: $(objdump -p "$bin" | grep -E 'RPATH|RUNPATH')"
  fi
  if ldd "$bin" | grep -q 'not found'; then
    fail "$program needs libraries that are missing: $(ldd "$bin" | grep 'not found')"
  fi
done
pass_group "the programs are stripped, carry no search path and find their libraries"

# The offline programs play no sound and open no window: none of the sound server's, the window
# library's, X's or GLU's libraries may be among those they name (a program that needs a library
# fails to start without it, even where it never calls it).
group
for program in ringbeat-tempo ringbeat-render; do
  needed=$(readelf -d "$root/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  [ -n "$needed" ] || fail "readelf finds no NEEDED entries in $program"
  for lib in libpulse libpulse-simple libglut libX11 libGLU; do
    if grep -q "^$lib\.so" <<<"$needed"; then
      fail "$program needs $(grep "^$lib\.so" <<<"$needed" | paste -sd' ')"
    fi
  done
done
pass_group "ringbeat-tempo and ringbeat-render need no libpulse, libglut, libX11 or libGLU"

# The installed tempo tool runs on the system's libraries alone.
if help=$(env -u LD_LIBRARY_PATH "$root/usr/bin/ringbeat-tempo" --help 2>&1); then
  pass "ringbeat-tempo --help exits 0"
else
  fail "ringbeat-tempo --help exits $?: $help"
fi
grep -q -- '--pass-ms' <<<"$help" || fail "ringbeat-tempo --help does not mention --pass-ms: $help"
# ... and decodes a real file with them: a 3 s click track at 120 BPM gives the header, one row
# per 100 ms and the final tempo, as ringbeat-tempo(1) describes.
if ! ffmpeg -loglevel error -f lavfi -i "aevalsrc='if(lt(mod(t,0.5),0.02),sin(2*PI*880*t),0)':s=44100:d=3" \
    -ac 2 "$tmp/clicks.flac"; then
  fail "ffmpeg could not make the test file"
elif csv=$(env -u LD_LIBRARY_PATH "$root/usr/bin/ringbeat-tempo" "$tmp/clicks.flac" 2>"$tmp/tempo.err"); then
  rows=$(grep -Ec '^[0-9]+\.[0-9],[0-9]+\.[0-9]$' <<<"$csv" || true)
  if [ "$(head -n 1 <<<"$csv")" != "seconds,bpm" ]; then
    fail "ringbeat-tempo's first line is not the header: $(head -n 1 <<<"$csv")"
  elif ! tail -n 1 <<<"$csv" | grep -Eq '^final,[0-9]+\.[0-9]$'; then
    fail "ringbeat-tempo's last line is not the final tempo: $(tail -n 1 <<<"$csv")"
  elif [ "$rows" -lt 29 ] || [ "$rows" -gt 31 ]; then
    fail "ringbeat-tempo gave $rows rows for 3 s of audio, expected 30"
  else
    pass "the installed ringbeat-tempo analyses a FLAC file: $rows rows, $(tail -n 1 <<<"$csv")"
  fi
else
  fail "the installed ringbeat-tempo fails on a FLAC file: $(cat "$tmp/tempo.err")"
fi

# --- Desktop entry and icon ---------------------------------------------------------------------
desktop=$root/usr/share/applications/ringbeat.desktop
if out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ]; then
  pass "desktop-file-validate is clean"
else
  fail "desktop-file-validate: $out"
fi
entry() { sed -n "s/^$1=//p" "$desktop"; }
exec_line=$(entry Exec)
[ "$exec_line" = "ringbeat %F" ] || fail "Exec is '$exec_line', want 'ringbeat %F' (the files and folders chosen)"
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec names '${exec_line%% *}', which the package lacks"
# "Open with" lists it for audio and folders, and never for playlists, which the engine refuses.
mime_types=$(entry MimeType | tr ';' '\n' | grep .)
for type in audio/mpeg audio/flac audio/x-wav audio/ogg audio/x-opus+ogg audio/mp4; do
  grep -qx "$type" <<<"$mime_types" || fail "MimeType lacks $type"
done
for type in $mime_types; do
  case $type in
    audio/* | inode/directory) ;;
    *) fail "MimeType has $type, which is neither audio nor a folder" ;;
  esac
  case $type in
    *mpegurl* | *scpls* | *ms-asx* | *xspf* | *smil* | *cue* | *pn-realaudio*)
      fail "MimeType has the playlist type $type" ;;
  esac
done
icon=$(entry Icon)
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
  fail "Icon names '$icon', which the package has no icon for"
[ "$(entry Terminal)" = false ] || fail "Terminal is not false"
# Docks match the window to the entry by its WM_CLASS, which the program sets to this.
[ "$(entry StartupWMClass)" = ringbeat ] || fail "StartupWMClass is '$(entry StartupWMClass)', not ringbeat"
[ "$(entry Categories)" = "AudioVideo;Audio;Player;" ] || fail "Categories are '$(entry Categories)'"
# The icon is drawn as the program draws: the pulse circle's pink (1.0, 0.2, 0.8) on black.
svg=$root/usr/share/icons/hicolor/scalable/apps/$icon.svg
if rsvg-convert -w 512 -h 512 "$svg" -o "$tmp/icon.png" 2>"$tmp/rsvg.log"; then
  colours=$(convert "$tmp/icon.png" -format %c histogram:info:-)
  if ! grep -qi '#FF33CC' <<<"$colours"; then
    fail "the icon has no pulse-circle pink"
  elif ! grep -qi '#000000' <<<"$colours"; then
    fail "the icon has no black"
  else
    pass "the icon renders, with the pulse circle's pink on black"
  fi
else
  fail "the icon does not render: $(cat "$tmp/rsvg.log")"
fi

# The installed renderer draws without a display on the system's libraries alone.
if env -u LD_LIBRARY_PATH -u DISPLAY "$root/usr/bin/ringbeat-render" --size 64x36 --fps 24 \
    "$tmp/clicks.flac" "$tmp/clicks.mkv" >"$tmp/render.log" 2>&1 &&
    [ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$tmp/clicks.mkv" | paste -sd,)" = h264,flac ]; then
  pass "the installed ringbeat-render writes a video without a display"
else
  fail "the installed ringbeat-render failed: $(cat "$tmp/render.log")"
fi

# --- Manual pages -------------------------------------------------------------------------------
strip_overstrike() { sed 's/.\x08//g'; }
group
for page in ringbeat ringbeat-tempo ringbeat-render; do
  gz=$root/usr/share/man/man1/$page.1.gz
  gzip -t "$gz" || { fail "$page.1.gz is not valid gzip"; continue; }
  # gzip -n: no file name and no time stamp in the header, so builds are reproducible.
  read -r flags m1 m2 m3 m4 < <(od -An -tu1 -j3 -N5 "$gz")
  [ "$flags$m1$m2$m3$m4" = 00000 ] || fail "$page.1.gz stores a name or time stamp"
  warnings=$(MANWIDTH=80 man --warnings -l -Tutf8 "$gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns on $page(1): $warnings"
  MANWIDTH=80 man -l -Tutf8 "$gz" 2>/dev/null | strip_overstrike >"$tmp/$page.txt"
  grep -q "ringbeat $version" "$tmp/$page.txt" || fail "$page(1) does not carry version $version"
  if grep -q '@[A-Z_]*@' "$tmp/$page.txt"; then fail "$page(1) has an unfilled @VALUE@"; fi
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -q "^$section\$" "$tmp/$page.txt" || fail "$page(1) has no $section section"
  done
done
pass_group "the manual pages render without warnings, versioned, with the usual sections"

# ringbeat(1) explains every error code the audio engine has, and the message box's title.
text=$tmp/ringbeat.txt
group
grep -q 'Chybný nebo žádný soubor' "$text" || fail "ringbeat(1) lacks the message box's title"
output_section=$(sed -n '/^OUTPUT$/,/^[A-Z]/p' "$text")
codes=$(sed -n '/enum ErrorCode/,/};/s/^ *k[A-Za-z]* = \([0-9][0-9]*\),.*/\1/p' "$src/audio/engine.h")
[ -n "$codes" ] || fail "no error codes found in audio/engine.h"
for code in $codes; do
  grep -Eq "^ +$code +[a-z]" <<<"$output_section" || fail "ringbeat(1) does not explain error code $code"
done
documented=$(grep -Eo '^ +[0-9]+ +[a-z]' <<<"$output_section" | awk '{ print $1 }')
for code in $documented; do
  grep -qx "$code" <<<"$codes" || fail "ringbeat(1) explains error code $code, which the engine lacks"
done
pass_group "ringbeat(1) explains the engine's codes $(echo $codes) and names the message box"

# README and ringbeat(1) name the same codes for the second line of a refusal, codes the engine has.
group
readme_second=$(grep -o '`[0-9]*` then `[0-9]*`' "$src/README.md" | sed 's/.*`\([0-9]*\)`$/\1/' | sort -u)
page_second=$(awk '/^ +[0-9]+ +[a-z]/ { code = $1 } /the second line shows this/ { print code }' \
  <<<"$(tr -s ' \n' ' ' <<<"$output_section" | sed 's/ \([0-9][0-9]*\) \([a-z]\)/\n   \1 \2/g')" | sort -u)
[ -n "$readme_second" ] || fail "README names no second-line codes ('\`A\` then \`B\`')"
[ "$readme_second" = "$page_second" ] ||
  fail "README's second-line codes ($(echo $readme_second)) differ from ringbeat(1)'s ($(echo $page_second))"
for code in $readme_second; do
  grep -qx "$code" <<<"$codes" || fail "README names code $code, which the engine lacks"
done
pass_group "README and ringbeat(1) agree: a refusal's second line is $(echo $readme_second)"

# ringbeat-tempo(1) and --help name the same options.
help_options=$(grep -Eo -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
page_options=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' "$tmp/ringbeat-tempo.txt" | grep -Eo -- '--[a-z][a-z-]*' | sort -u)
if [ "$help_options" = "$page_options" ]; then
  pass "ringbeat-tempo(1) documents the options of --help: $(echo $help_options)"
else
  fail "options differ between --help (<) and ringbeat-tempo(1) (>):"
  diff <(echo "$help_options") <(echo "$page_options") || true
fi

# --- cmake --install honours any prefix ---------------------------------------------------------
prefix=$tmp/prefix
if "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  want=$(sed 's|^usr/||' <<<"$expected_files")
  if [ "$installed" = "$want" ]; then
    pass "cmake --install --prefix puts the same files under the prefix"
  else
    fail "cmake --install --prefix differs (< expected, > installed):"
    diff <(echo "$want") <(echo "$installed") || true
  fi
else
  cat "$tmp/install.log"
  fail "cmake --install failed"
fi

# --- lintian ------------------------------------------------------------------------------------
# Exit status 2 means tags at error level (--fail-on); any other non-zero one means lintian could
# not check the package.
lintian_status=0
lintian_out=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1) || lintian_status=$?
lintian_out=$(grep -v 'running with root privileges' <<<"$lintian_out" || true)
[ -n "$lintian_out" ] && echo "$lintian_out"
if [ "$lintian_status" -ne 0 ] && [ "$lintian_status" -ne 2 ]; then
  fail "lintian could not check the package (exit $lintian_status)"
elif [ "$lintian_status" -eq 2 ] || grep -q '^E:' <<<"$lintian_out"; then
  fail "lintian reports errors"
else
  pass "lintian reports no errors ($(grep -c '^W:' <<<"$lintian_out" || true) warnings)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all package checks passed"
