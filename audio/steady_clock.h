#pragma once
// The one reading of the steady clock in nanoseconds, for the outputs' and captures' own clocks.

#include <chrono>
#include <cstdint>

namespace audio {

// Nanoseconds of std::chrono::steady_clock since its epoch. Any thread, never blocks or
// allocates (the sound-server callbacks call it).
inline std::int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace audio
