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

# Hardening stages, each timed: the suite under ASan+UBSan and under TSan in their own build
# folders, then about a minute of each fuzzer (tests/fuzz/run_fuzz.sh). Packaging and
# resident-memory tests are left out there: a sanitizer adds nothing to them, and its shadow
# memory breaks their bounds.
stage() {  # stage NAME COMMAND...
  local start=$SECONDS
  "${@:2}"
  echo "stage $1: $((SECONDS - start)) s"
}
sanitized() {  # sanitized BUILD_DIR SANITIZERS
  cmake -S . -B "$1" -DRINGBEAT_WERROR=ON -DRINGBEAT_BUILD_TESTS=ON -DRINGBEAT_BUILD_BENCHMARKS=OFF \
    -DRINGBEAT_SANITIZE="$2" >/dev/null
  cmake --build "$1" -j "$jobs"
  scripts/with-test-env.sh ctest --test-dir "$1" --output-on-failure -j "$jobs" \
    -E 'InstallPackage|ClaimedSizeTest'
}
# The program's end-to-end tests again with PipeWire and its PulseAudio service as the sound
# server, as Debian's desktops run it (the normal build's programs). The server tests start
# servers of their own, of each kind, so they ran above already.
stage pipewire env RINGBEAT_TEST_SOUND_SERVER=pipewire scripts/with-test-env.sh \
  ctest --test-dir build --output-on-failure -R '^(App|Hardening)' -E '^Hardening(Corpus|Server)'
stage asan-ubsan sanitized build-asan address,undefined
stage tsan sanitized build-tsan thread
stage fuzz tests/fuzz/run_fuzz.sh 60
