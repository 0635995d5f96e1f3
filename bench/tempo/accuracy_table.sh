#!/bin/bash
# The whole accuracy table: the generated set and the tracker modules of Debian's pingus-data
# (30 s from their start, rendered with libopenmpt, the tempo from their score), every tool.
# Usage: bench/tempo/accuracy_table.sh BUILD_DIR [tempo_accuracy options...]
# Install the npm peers first: cmake --build BUILD_DIR --target ringbeat_tempo_peers_npm
set -euo pipefail
build=$1
shift
bin=$build/bench/tempo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/list.txt"
if [ -x "$bin/ringbeat_module_render" ] && dpkg -L pingus-data >/dev/null 2>&1; then
  while read -r module; do
    "$bin/ringbeat_module_render" "$module" "$work/$(basename "$module").wav" 30 >>"$work/list.txt"
  done < <(dpkg -L pingus-data | grep -iE '\.(it|xm|s3m|mod)$' | sort)
else
  echo "# no module renderer or no pingus-data: the generated set alone"
fi
"$bin/ringbeat_tempo_accuracy" --list "$work/list.txt" "$@"
