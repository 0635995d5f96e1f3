#pragma once
// The loudness meter: the playing stream's first-channel RMS over the last 50 ms, in pixels.

#include <array>

namespace render {

// Largest channel count a level read may fill: the engine's stream limit (its hosts check it
// against audio::kMaxChannels).
inline constexpr int kMaxLevelChannels = 32;

// The meter's buffer; lives for the whole process in the program. Room for every channel a
// stream may have; only element 0 is read. Never cleared, so a failed read repeats the last level.
struct LoudnessMeter {
  std::array<float, kMaxLevelChannels> levelBuffer{};
};

// The span of audio the meter reads.
inline constexpr float kLoudnessSeconds = 0.05f;

// Reads the RMS levels over kLoudnessSeconds with readLevels(levels, lengthSeconds) (the
// engine's channelGetLevelEx on the host's stream; a fake in tests; its result is not
// examined) and returns levelBuffer[0] x 100: 0 for silence, 100 for a full-scale square wave.
// Drawing thread only.
template <class ReadLevels>
float measureLoudness(LoudnessMeter& meter, ReadLevels&& readLevels) {
  readLevels(meter.levelBuffer.data(), kLoudnessSeconds);
  return meter.levelBuffer[0] * 100;
}

}  // namespace render
