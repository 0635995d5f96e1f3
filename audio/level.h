#pragma once
// RMS level per channel of a block of interleaved samples.

#include <cstdint>

namespace audio {

// levels[c] = sqrt(mean over the frames of sample^2) for each of the channels; 0 for no frames.
// Any thread.
void computeRmsLevels(const float* interleaved, std::uint64_t frames, int channels, float* levels);

}  // namespace audio
