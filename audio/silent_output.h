#pragma once
// The silent device: plays nothing, on the steady clock or on the manual clock of manual_clock.h.

#include <memory>

#include "audio/playback.h"

namespace audio {

// manualClock: follow advanceClock() instead of std::chrono::steady_clock.
std::unique_ptr<OutputDevice> makeSilentOutput(bool manualClock);

}  // namespace audio
