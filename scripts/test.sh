#!/usr/bin/env bash
# Installs what building and testing need, builds, and runs every test inside a private
# display and sound server. Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test

jobs=$(nproc)
# Tests and benchmarks on explicitly: scripts/run.sh turns them off in the same build folder.
cmake -S . -B build -DRINGBEAT_WERROR=ON -DRINGBEAT_BUILD_TESTS=ON -DRINGBEAT_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build -j "$jobs"
scripts/with-test-env.sh ctest --test-dir build --output-on-failure -j "$jobs"
