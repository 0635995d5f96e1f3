#pragma once
// Smoke runs of the benchmarks (ctest label bench-smoke, see bench/CMakeLists.txt) set
// RINGBEAT_BENCH_SMOKE=1: every generated input is then a few seconds long, so that each
// benchmark runs for a moment only. Their figures mean nothing; the run shows the code works.

#include <cstdlib>

namespace bench {

inline bool smokeRun() {
  const char* value = std::getenv("RINGBEAT_BENCH_SMOKE");
  return value != nullptr && *value != '\0' && *value != '0';
}

// Seconds of generated audio: fullSeconds, or 3 in a smoke run.
inline int inputSeconds(int fullSeconds) { return smokeRun() ? 3 : fullSeconds; }

}  // namespace bench
