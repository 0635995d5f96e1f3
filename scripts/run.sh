#!/usr/bin/env bash
# Installs what is missing, builds ringbeat and starts it. Usage: scripts/run.sh [freeglut options]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build
# Tests and benchmarks off: their libraries are not installed for a plain run.
cmake -S . -B build -DRINGBEAT_BUILD_TESTS=OFF -DRINGBEAT_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target ringbeat
exec build/bin/ringbeat "$@"
