#pragma once
// A manual clock for the silent device, so tests and offline tools decide when time passes.
//
// enableManualClock() before init(kSilentDevice, ...): from then on the silent device's time
// moves only by advanceClock(). Position = floor(elapsed since channelPlay x rate) frames, and
// the spectrum and level reads wait for the decoder, so every result is deterministic.

#include <chrono>

namespace audio {

void enableManualClock();
// Back to the steady clock for later init() calls (a running device keeps its clock).
void disableManualClock();
void advanceClock(std::chrono::nanoseconds step);
std::chrono::nanoseconds manualClockNow();

}  // namespace audio
