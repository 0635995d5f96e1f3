// Waiting on the manual clock: a waiter sleeps until the clock reaches the time it asked for
// or until it is woken, whatever other waiters ask for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "audio/manual_clock.h"

namespace {

using namespace std::chrono_literals;

// Far longer than any test here: a waiter that returns only at its timeout shows a lost wake-up.
constexpr auto kTimeout = std::chrono::milliseconds(20'000);
// Real time given to a waiter that should keep sleeping, to return if it wrongly would.
constexpr auto kSettle = 30ms;

class Waiter {
 public:
  Waiter(audio::ManualClock& clock, std::uint64_t epoch, std::chrono::nanoseconds until)
      : thread_([this, &clock, epoch, until] {
          const auto start = std::chrono::steady_clock::now();
          clock.wait(epoch, until, kTimeout);
          waited_ = std::chrono::steady_clock::now() - start;
          returned_.store(true);
        }) {}
  ~Waiter() {
    if (thread_.joinable()) thread_.join();
  }
  bool returned() const { return returned_.load(); }
  // Joins, and tells whether the wait ended well before its timeout.
  bool endedBeforeTimeout() {
    thread_.join();
    return waited_ < kTimeout / 2;
  }

 private:
  std::atomic<bool> returned_{false};
  std::chrono::steady_clock::duration waited_{};
  std::thread thread_;
};

TEST(ManualClockWait, SleepsUntilTheClockReachesItsTime) {
  audio::ManualClock clock;
  const auto start = clock.now();
  Waiter waiter(clock, clock.epoch(), start + 10ms);
  clock.advance(4ms);
  clock.advance(5ms);
  std::this_thread::sleep_for(kSettle);
  EXPECT_FALSE(waiter.returned()) << "woke 1 ms before its time";
  clock.advance(1ms);
  EXPECT_TRUE(waiter.endedBeforeTimeout());
}

TEST(ManualClockWait, ReturnsAtOnceWhenItsTimeHasPassed) {
  audio::ManualClock clock;
  const auto now = clock.now();
  Waiter waiter(clock, clock.epoch(), now);
  EXPECT_TRUE(waiter.endedBeforeTimeout());
}

TEST(ManualClockWait, WakingWaitersEndsEveryWait) {
  audio::ManualClock clock;
  const auto start = clock.now();
  const std::uint64_t epoch = clock.epoch();
  Waiter soon(clock, epoch, start + 1s);
  Waiter never(clock, epoch, std::chrono::nanoseconds::max());
  std::this_thread::sleep_for(kSettle);
  clock.wakeWaiters();
  EXPECT_TRUE(soon.endedBeforeTimeout());
  EXPECT_TRUE(never.endedBeforeTimeout());
}

TEST(ManualClockWait, EachWaiterWakesAtItsOwnTime) {
  audio::ManualClock clock;
  const auto start = clock.now();
  const std::uint64_t epoch = clock.epoch();
  // Started in both orders, so the earliest time is both the first and the last one asked for.
  for (const bool earlyFirst : {true, false}) {
    SCOPED_TRACE(earlyFirst ? "early waiter first" : "late waiter first");
    const auto base = clock.now();
    std::unique_ptr<Waiter> early;
    std::unique_ptr<Waiter> late;
    if (earlyFirst) early = std::make_unique<Waiter>(clock, epoch, base + 2ms);
    late = std::make_unique<Waiter>(clock, epoch, base + 6ms);
    if (!earlyFirst) early = std::make_unique<Waiter>(clock, epoch, base + 2ms);
    std::this_thread::sleep_for(kSettle);
    clock.advance(3ms);
    EXPECT_TRUE(early->endedBeforeTimeout());
    // The late waiter was woken with the early one (or not at all); it must sleep on.
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(late->returned()) << "woke 3 ms before its time";
    clock.advance(2ms);
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(late->returned()) << "woke 1 ms before its time";
    clock.advance(1ms);
    EXPECT_TRUE(late->endedBeforeTimeout());
  }
  EXPECT_EQ(clock.now() - start, 12ms);
}

}  // namespace
