#pragma once
// A manual clock for the silent device, so tests and offline tools decide when time passes.
//
// enableManualClock() before init(kSilentDevice, ...): from then on the silent device's time
// moves only by advanceClock(). Position = floor(elapsed since channelPlay x rate) frames, and
// the spectrum and level reads wait for the decoder, so every result is deterministic.

#include <chrono>
#include <cstdint>

namespace audio {

// The silent device of later init() calls runs on the manual clock. Any thread.
void enableManualClock();
// Back to the steady clock for later init() calls (a running device keeps its clock).
void disableManualClock();
// Moves the manual clock on by step (a step <= 0 does nothing) and wakes the waiters whose
// time has come. Any thread.
void advanceClock(std::chrono::nanoseconds step);
// The manual clock's time: the sum of every step so far, 0 at first. Any thread.
std::chrono::nanoseconds manualClockNow();

// What the silent device and the decoder threads need to follow the clock:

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
