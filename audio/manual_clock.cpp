#include "audio/manual_clock.h"

namespace audio {

void ManualClock::wakeAll() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    earliestWaitNs_.store(kNobodyWaits);  // the woken waiters that still wait register again
  }
  changed_.notify_all();
}

void ManualClock::advance(std::chrono::nanoseconds step) {
  if (step.count() <= 0) return;
  const std::int64_t now = nowNs_.fetch_add(step.count()) + step.count();
  // Both sides are sequentially consistent: a waiter stores its time and then reads the clock,
  // this thread moves the clock and then reads the time, so one of them sees the other.
  if (now >= earliestWaitNs_.load()) wakeAll();
}

void ManualClock::wait(std::uint64_t seenEpoch, std::chrono::nanoseconds until,
                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (until.count() < earliestWaitNs_.load()) earliestWaitNs_.store(until.count());
    if (epoch_.load() != seenEpoch || nowNs_.load() >= until.count()) return;
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) return;
  }
}

void ManualClock::wakeWaiters() {
  epoch_.fetch_add(1);
  wakeAll();
}

}  // namespace audio
