#!/bin/bash
# The whole accuracy table: both generators (the tests' and the bench's own) and the real music
# of bench/tempo/real_music.tsv (tracker modules of Debian's pingus-data rendered with libopenmpt,
# the tempo from their score; Ogg recordings from Debian's game packages, the tempo where most
# peers agree), 30 s of each, every tool found, in one run; ringbeat-tempo's confidence beside
# it, and its calibration plot written to BUILD_DIR/bench/tempo/calibration.png.
# Usage: bench/tempo/accuracy_table.sh BUILD_DIR [tempo_accuracy options...]
# The packages are fetched once into $RINGBEAT_BENCH_CACHE (default ~/.cache/ringbeat-bench).
# Install the npm peers first: cmake --build BUILD_DIR --target ringbeat_tempo_peers_npm
set -euo pipefail
build=$1
shift
bin=$build/bench/tempo
cache=${RINGBEAT_BENCH_CACHE:-$HOME/.cache/ringbeat-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/list.txt"
if [ -x "$bin/ringbeat_module_render" ] && command -v apt-get >/dev/null; then
  "$(dirname "$0")/real_music.sh" "$bin" "$cache" "$work/music" >"$work/list.txt"
else
  echo "# no module renderer or no apt-get: the generated sets alone"
fi
# ringbeat-tempo's confidence beside its table, and the calibration plot from the same run.
"$bin/ringbeat_tempo_accuracy" --list "$work/list.txt" --calibration "$work/calibration.txt" "$@"
if [ -s "$work/calibration.txt" ]; then
  cp "$work/calibration.txt" "$bin/calibration.txt"
  "$(dirname "$0")/calibration_plot.sh" "$work/calibration.txt" "$bin/calibration.png"
fi
