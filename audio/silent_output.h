#pragma once
// The silent device: plays nothing, on the steady clock or on an engine's manual clock.

#include <memory>

#include "audio/playback.h"

namespace audio {

class ManualClock;

// manualClock: the clock to follow instead of std::chrono::steady_clock (nullptr: the steady
// clock). It must outlive the device and its playbacks.
std::unique_ptr<OutputDevice> makeSilentOutput(ManualClock* manualClock);

}  // namespace audio
