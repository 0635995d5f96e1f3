#pragma once
// Internal side of the manual clock (test_clock.h): what the silent device and the decoder
// threads need to follow it.

#include <chrono>
#include <cstdint>

namespace audio {

// True between enableManualClock() and disableManualClock(). Any thread.
bool manualClockEnabled();

// A counter that changes whenever wakeManualClockWaiters() is called.
std::uint64_t manualClockEpoch();

// Blocks the caller until manualClockNow() reaches until, manualClockEpoch() differs from
// seenEpoch, or timeout passed. Advancing the clock wakes only waiters whose time has come,
// so a waiter that asks for a later time costs the advancing thread nothing meanwhile.
// Decoder threads only; never the sound-server callback.
void waitForManualClock(std::uint64_t seenEpoch, std::chrono::nanoseconds until,
                        std::chrono::milliseconds timeout);

// Wakes every waitForManualClock() caller (used when a stream starts or stops).
void wakeManualClockWaiters();

}  // namespace audio
