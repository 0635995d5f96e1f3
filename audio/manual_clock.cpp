#include "audio/manual_clock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "audio/test_clock.h"

namespace audio {

namespace {

struct ManualClock {
  std::atomic<bool> enabled{false};
  std::atomic<std::int64_t> nowNs{0};
  std::atomic<std::uint64_t> epoch{0};
  std::mutex mutex;
  std::condition_variable changed;
};

// Allocated once and never destroyed: decoder threads may wait on it while the process exits.
ManualClock& clock() {
  static ManualClock* const instance = new ManualClock;
  return *instance;
}

}  // namespace

void enableManualClock() { clock().enabled.store(true); }

void disableManualClock() { clock().enabled.store(false); }

bool manualClockEnabled() { return clock().enabled.load(); }

void advanceClock(std::chrono::nanoseconds step) {
  if (step.count() <= 0) return;
  ManualClock& c = clock();
  c.nowNs.fetch_add(step.count());
  c.epoch.fetch_add(1);
  // Taking the mutex orders this wake-up after a waiter's check, so no wake-up is lost.
  { std::lock_guard<std::mutex> lock(c.mutex); }
  c.changed.notify_all();
}

std::chrono::nanoseconds manualClockNow() { return std::chrono::nanoseconds(clock().nowNs.load()); }

std::uint64_t manualClockEpoch() { return clock().epoch.load(); }

void waitForManualClock(std::uint64_t seenEpoch, std::chrono::milliseconds timeout) {
  ManualClock& c = clock();
  std::unique_lock<std::mutex> lock(c.mutex);
  c.changed.wait_for(lock, timeout, [&] { return c.epoch.load() != seenEpoch; });
}

void wakeManualClockWaiters() {
  ManualClock& c = clock();
  c.epoch.fetch_add(1);
  { std::lock_guard<std::mutex> lock(c.mutex); }
  c.changed.notify_all();
}

}  // namespace audio
