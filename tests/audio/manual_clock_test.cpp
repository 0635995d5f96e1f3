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
  Waiter(std::uint64_t epoch, std::chrono::nanoseconds until)
      : thread_([this, epoch, until] {
          const auto start = std::chrono::steady_clock::now();
          audio::waitForManualClock(epoch, until, kTimeout);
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
  const auto start = audio::manualClockNow();
  Waiter waiter(audio::manualClockEpoch(), start + 10ms);
  audio::advanceClock(4ms);
  audio::advanceClock(5ms);
  std::this_thread::sleep_for(kSettle);
  EXPECT_FALSE(waiter.returned()) << "woke 1 ms before its time";
  audio::advanceClock(1ms);
  EXPECT_TRUE(waiter.endedBeforeTimeout());
}

TEST(ManualClockWait, ReturnsAtOnceWhenItsTimeHasPassed) {
  const auto now = audio::manualClockNow();
  Waiter waiter(audio::manualClockEpoch(), now);
  EXPECT_TRUE(waiter.endedBeforeTimeout());
}

TEST(ManualClockWait, WakingWaitersEndsEveryWait) {
  const auto start = audio::manualClockNow();
  const std::uint64_t epoch = audio::manualClockEpoch();
  Waiter soon(epoch, start + 1s);
  Waiter never(epoch, std::chrono::nanoseconds::max());
  std::this_thread::sleep_for(kSettle);
  audio::wakeManualClockWaiters();
  EXPECT_TRUE(soon.endedBeforeTimeout());
  EXPECT_TRUE(never.endedBeforeTimeout());
}

TEST(ManualClockWait, EachWaiterWakesAtItsOwnTime) {
  const auto start = audio::manualClockNow();
  const std::uint64_t epoch = audio::manualClockEpoch();
  // Started in both orders, so the earliest time is both the first and the last one asked for.
  for (const bool earlyFirst : {true, false}) {
    SCOPED_TRACE(earlyFirst ? "early waiter first" : "late waiter first");
    const auto base = audio::manualClockNow();
    std::unique_ptr<Waiter> early;
    std::unique_ptr<Waiter> late;
    if (earlyFirst) early = std::make_unique<Waiter>(epoch, base + 2ms);
    late = std::make_unique<Waiter>(epoch, base + 6ms);
    if (!earlyFirst) early = std::make_unique<Waiter>(epoch, base + 2ms);
    std::this_thread::sleep_for(kSettle);
    audio::advanceClock(3ms);
    EXPECT_TRUE(early->endedBeforeTimeout());
    // The late waiter was woken with the early one (or not at all); it must sleep on.
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(late->returned()) << "woke 3 ms before its time";
    audio::advanceClock(2ms);
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(late->returned()) << "woke 1 ms before its time";
    audio::advanceClock(1ms);
    EXPECT_TRUE(late->endedBeforeTimeout());
  }
  EXPECT_EQ(audio::manualClockNow() - start, 12ms);
}

}  // namespace
