#include "audio/manual_clock.h"

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace audio {

namespace {

constexpr std::int64_t kNobodyWaits = std::numeric_limits<std::int64_t>::max();

struct ManualClock {
  std::atomic<bool> enabled{false};
  std::atomic<std::int64_t> nowNs{0};
  std::atomic<std::uint64_t> epoch{0};
  // The earliest time a waiter asked for (kNobodyWaits when none): the advancing thread skips
  // the mutex and the wake-up below it. Written under mutex.
  std::atomic<std::int64_t> earliestWaitNs{kNobodyWaits};
  std::mutex mutex;
  std::condition_variable changed;
};

// Allocated once and never destroyed: decoder threads may wait on it while the process exits.
ManualClock& clock() {
  static ManualClock* const instance = new ManualClock;
  return *instance;
}

void wakeAll(ManualClock& c) {
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    c.earliestWaitNs.store(kNobodyWaits);  // the woken waiters that still wait register again
  }
  c.changed.notify_all();
}

}  // namespace

void enableManualClock() { clock().enabled.store(true); }

void disableManualClock() { clock().enabled.store(false); }

bool manualClockEnabled() { return clock().enabled.load(); }

void advanceClock(std::chrono::nanoseconds step) {
  if (step.count() <= 0) return;
  ManualClock& c = clock();
  const std::int64_t now = c.nowNs.fetch_add(step.count()) + step.count();
  // Both sides are sequentially consistent: a waiter stores its time and then reads the clock,
  // this thread moves the clock and then reads the time, so one of them sees the other.
  if (now >= c.earliestWaitNs.load()) wakeAll(c);
}

std::chrono::nanoseconds manualClockNow() { return std::chrono::nanoseconds(clock().nowNs.load()); }

std::uint64_t manualClockEpoch() { return clock().epoch.load(); }

void waitForManualClock(std::uint64_t seenEpoch, std::chrono::nanoseconds until,
                        std::chrono::milliseconds timeout) {
  ManualClock& c = clock();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> lock(c.mutex);
  for (;;) {
    if (until.count() < c.earliestWaitNs.load()) c.earliestWaitNs.store(until.count());
    if (c.epoch.load() != seenEpoch || c.nowNs.load() >= until.count()) return;
    if (c.changed.wait_until(lock, deadline) == std::cv_status::timeout) return;
  }
}

void wakeManualClockWaiters() {
  ManualClock& c = clock();
  c.epoch.fetch_add(1);
  wakeAll(c);
}

}  // namespace audio
