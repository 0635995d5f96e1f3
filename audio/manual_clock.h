#pragma once
// A manual clock for an engine's silent device, so tests and offline tools decide when time
// passes. Each audio::Engine made with Clock::kManual owns one; its streams' decoders wait on it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

namespace audio {

class ManualClock {
 public:
  // Moves the clock on by step (a step <= 0 does nothing) and wakes the waiters whose time has
  // come. Any thread.
  void advance(std::chrono::nanoseconds step);
  // The sum of every step so far, 0 at first. Any thread.
  std::chrono::nanoseconds now() const { return std::chrono::nanoseconds(nowNs_.load()); }

  // A counter that changes whenever wakeWaiters() is called.
  std::uint64_t epoch() const { return epoch_.load(); }

  // Blocks the caller until now() reaches until, epoch() differs from seenEpoch, or timeout
  // passed. Advancing the clock wakes only waiters whose time has come, so a waiter that asks
  // for a later time costs the advancing thread nothing meanwhile. Decoder threads only; never
  // the sound-server callback.
  void wait(std::uint64_t seenEpoch, std::chrono::nanoseconds until,
            std::chrono::milliseconds timeout);

  // Wakes every wait() caller (used when a stream starts or stops).
  void wakeWaiters();

 private:
  static constexpr std::int64_t kNobodyWaits = std::numeric_limits<std::int64_t>::max();
  void wakeAll();

  std::atomic<std::int64_t> nowNs_{0};
  std::atomic<std::uint64_t> epoch_{0};
  // The earliest time a waiter asked for (kNobodyWaits when none): the advancing thread skips
  // the mutex and the wake-up below it. Written under mutex_.
  std::atomic<std::int64_t> earliestWaitNs_{kNobodyWaits};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace audio
