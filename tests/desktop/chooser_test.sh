#!/usr/bin/env bash
# The open dialog alone (chooser_probe): a confirmed file comes back as its full path, byte for
# byte, also when the name is not UTF-8; Escape comes back as a cancel with no path.
. "$(dirname "$0")/../lib/e2e.sh"
rb_require_test_env
: "${CHOOSER_PROBE:?}"

hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }

folder="$RB_WORK/chosen files"
mkdir -p "$folder"
plain="$folder/tone 1.wav"
: >"$plain"
# Byte 0xff alone is not UTF-8. With the file names declared Latin-1 the dialog shows it as
# "ÿ", so the pasted "ÿ" names it; the probe must hand back the single byte 0xff, not the
# two bytes of the text that was pasted.
latin1=$(printf '%s/caf\xe9 \xff.wav' "$folder")
: >"$latin1"

# case | extra environment | pasted text (empty: press Escape) | expected result | expected path
cases=(
  "plain name||$plain|0|$plain"
  "not UTF-8|G_FILENAME_ENCODING=ISO-8859-1|$folder/café ÿ.wav|0|$latin1"
  "cancelled|||-1|"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name extra pasted want_result want_path <<<"$entry"
  env_args=()
  [ -n "$extra" ] && env_args=("$extra")
  rb_start "${env_args[@]}" "$CHOOSER_PROBE"
  if [ -n "$pasted" ]; then rb_choose_file "$pasted"; else rb_cancel_chooser; fi
  rb_wait_exit 15
  got=$(cat "$RB_WORK/stdout")
  want=$(printf 'result=%s\npath=%s' "$want_result" "$(hex "$want_path")")
  if [ "$RB_EXIT_CODE" != 0 ] || [ "$got" != "$want" ]; then
    echo "case '$name': exit $RB_EXIT_CODE, got:"$'\n'"$got"$'\n'"want:"$'\n'"$want" >&2
    failures=$((failures + 1))
  else
    echo "case '$name': ok"
  fi
done
[ "$failures" -eq 0 ] || rb_fail "$failures chooser case(s) failed"
