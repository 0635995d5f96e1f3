// The render's frame clock against exact rational time, over an hour of frames at every rate
// the renderer offers: no drift in the figures' milliseconds, passes exactly up to each frame.

#include "video/frame_clock.h"

#include <gtest/gtest.h>

#include <chrono>

#include "analysis/analysis_session.h"

namespace {

constexpr std::int64_t kPassNs = analysis::kOfflinePassPeriod.count();

TEST(FrameClockTest, FollowsExactTimeForAnHourAtEveryRate) {
  for (int fps = 24; fps <= 120; ++fps) {
    const video::FrameClock clock(fps, std::chrono::nanoseconds(kPassNs));
    const std::int64_t hour = 3600LL * fps;
    for (std::int64_t k = 0; k <= hour; k += (k < 1000 ? 1 : 997)) {
      // t_k = k / fps seconds, compared in exact integers (ns x fps).
      const std::int64_t exactNsTimesFps = k * 1'000'000'000;
      const std::int64_t ns = clock.frameTime(k).count();
      ASSERT_LE(ns * fps, exactNsTimesFps) << fps << " fps, frame " << k;
      ASSERT_GT((ns + 1) * fps, exactNsTimesFps) << fps << " fps, frame " << k;
      // The figures' clock: whole ms, never more than 1 ms behind t_k, never ahead.
      const std::int64_t ms = clock.frameMs(k);
      ASSERT_LE(ms * 1'000'000 * fps, exactNsTimesFps) << fps << " fps, frame " << k;
      ASSERT_GT((ms + 1) * 1'000'000 * fps, exactNsTimesFps) << fps << " fps, frame " << k;
      // Every pass at or before t_k has run, none after it.
      const std::int64_t passes = clock.passesBy(k);
      ASSERT_LE(passes * kPassNs * fps, exactNsTimesFps) << fps << " fps, frame " << k;
      ASSERT_GT((passes + 1) * kPassNs * fps, exactNsTimesFps) << fps << " fps, frame " << k;
    }
  }
}

TEST(FrameClockTest, FramesCoverTheTrackWithinOneFrame) {
  struct Case {
    std::uint64_t samples;
    int rateHz, fps;
    std::int64_t frames;
  };
  const Case cases[] = {
      {1, 44100, 60, 1},              // one sample needs a frame
      {44100, 44100, 60, 60},         // exactly one second
      {44101, 44100, 60, 61},         // one sample more: one frame more
      {104517, 44100, 25, 60},        // 2.37 s
      {48000 * 3600, 48000, 120, 432000},
      {44100ULL * 3600 * 5 + 7, 44100, 24, 432001},  // five hours and a bit
  };
  for (const Case& c : cases) {
    const video::FrameClock clock(c.fps, std::chrono::nanoseconds(kPassNs));
    EXPECT_EQ(clock.framesFor(c.samples, c.rateHz), c.frames) << c.samples << " at " << c.fps;
  }
}

}  // namespace
