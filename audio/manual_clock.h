#pragma once
// Internal side of the manual clock (test_clock.h): what the silent device and the decoder
// threads need to follow it.

#include <chrono>
#include <cstdint>

namespace audio {

// True between enableManualClock() and disableManualClock(). Any thread.
bool manualClockEnabled();

// A counter that changes whenever the manual clock moves or waiters are woken.
std::uint64_t manualClockEpoch();

// Blocks the caller until manualClockEpoch() differs from seenEpoch or timeout passed.
// Decoder threads only; never the sound-server callback.
void waitForManualClock(std::uint64_t seenEpoch, std::chrono::milliseconds timeout);

// Wakes every waitForManualClock() caller (used when a stream stops).
void wakeManualClockWaiters();

}  // namespace audio
