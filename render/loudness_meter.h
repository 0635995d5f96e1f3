#pragma once
// The loudness meter: the playing stream's first-channel RMS over the last 50 ms, in pixels.

#include <array>
#include <cstdint>

#include "audio/engine.h"

namespace render {

// Signature of audio::channelGetLevelEx; the program passes the engine, the tests a fake.
using LevelReader = bool (*)(audio::Handle handle, float* levels, float lengthSeconds,
                             std::uint32_t flags);

// The meter's buffer; lives for the whole process in the program. Room for every channel a
// stream may have; only element 0 is read. Never cleared, so a failed read repeats the last level.
struct LoudnessMeter {
  std::array<float, audio::kMaxChannels> levelBuffer{};
};

// Reads the RMS levels over 0.05 s with readLevel (its result is not examined) and returns
// levelBuffer[0] x 100: 0 for silence, 100 for a full-scale square wave. Main thread only.
float measureLoudness(LoudnessMeter& meter, LevelReader readLevel, audio::Handle handle);

}  // namespace render
