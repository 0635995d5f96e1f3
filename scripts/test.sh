#!/usr/bin/env bash
# Installs what building and testing need, builds, and runs every test inside a private
# display and sound server. Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test

jobs=$(nproc)
cmake -S . -B build -DRINGBEAT_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
scripts/with-test-env.sh ctest --test-dir build --output-on-failure -j "$jobs"
