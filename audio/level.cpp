/*
 * Sums each channel's squares in one pass, then takes the root of each mean.
 */
#include "audio/level.h"

#include <cmath>

#include "audio/engine.h"

namespace audio {

void computeRmsLevels(const float* interleaved, std::uint64_t frames, int channels, float* levels) {
  // Holds kMaxChannels sums, so channels must not exceed 32.
  double sums[kMaxChannels] = {};
  for (std::uint64_t f = 0; f < frames; ++f) {
    const float* frame = interleaved + f * static_cast<std::uint64_t>(channels);
    for (int c = 0; c < channels; ++c) sums[c] += static_cast<double>(frame[c]) * frame[c];
  }
  for (int c = 0; c < channels; ++c) {
    // With no frames the division would be 0/0, a NaN.
    levels[c] = frames == 0 ? 0.0f : static_cast<float>(std::sqrt(sums[c] / static_cast<double>(frames)));
  }
}

}  // namespace audio
