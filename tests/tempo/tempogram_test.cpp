// The tempogram on exact onset signals: peaks at the period, no false period from slow swells,
// local sums that follow a change of tempo.

#include "tempo/tempogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kFrameSeconds = 0.01;

// The lag in 10..maxLag with the largest value.
std::size_t peakLag(const std::vector<double>& ac, std::size_t from, std::size_t to) {
  return static_cast<std::size_t>(std::max_element(ac.begin() + from, ac.begin() + to) - ac.begin());
}

void pushPulses(tempo::Tempogram& tempogram, int periodFrames, int frames, float onTop = 0.0f) {
  for (int i = 0; i < frames; ++i) tempogram.push((i % periodFrames == 0 ? 1.0f : 0.0f) + onTop);
}

TEST(Tempogram, PeaksAtThePeriodAndItsMultiples) {
  for (const int period : {23, 41, 67, 120}) {
    tempo::Tempogram tempogram(kFrameSeconds, 6.0, 6.0);
    pushPulses(tempogram, period, 3000);
    const std::vector<double>& ac = tempogram.wholeFile();
    ASSERT_EQ(ac.size(), 601u);
    EXPECT_EQ(peakLag(ac, 10, period + period / 2), static_cast<std::size_t>(period)) << period;
    EXPECT_GT(ac[2 * period], 0.5 * ac[period]) << period;
    EXPECT_LT(ac[period + period / 2], 0.1 * ac[period]) << period;
  }
}

TEST(Tempogram, SlowSwellsAddNoPeriod) {
  // A fade in and out over 8 s under the pulses: the peak stays at the pulse period. A steady
  // fade alone (a straight ramp) leaves next to nothing once the moving mean is taken off.
  tempo::Tempogram pulses(kFrameSeconds, 6.0, 6.0);
  tempo::Tempogram fade(kFrameSeconds, 6.0, 6.0);
  double fadeEnergy = 0.0;
  for (int i = 0; i < 4000; ++i) {
    const float slow = 5.0f * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / 800.0));
    pulses.push((i % 50 == 0 ? 1.0f : 0.0f) + slow);
    const float ramp = static_cast<float>(i) * 0.001f;
    fade.push(ramp);
    fadeEnergy += ramp * ramp;
  }
  EXPECT_EQ(peakLag(pulses.wholeFile(), 10, 75), 50u);
  // Only the first 1.5 s, whose window is not yet centred, leave a trace.
  EXPECT_LT(fade.wholeFile()[0], 1e-4 * fadeEnergy);
}

TEST(Tempogram, LocalSumsFollowTheLastSeconds) {
  tempo::Tempogram tempogram(kFrameSeconds, 6.0, 6.0);
  pushPulses(tempogram, 60, 3000);  // 30 s at 100 BPM
  pushPulses(tempogram, 40, 3000);  // then 30 s at 150 BPM
  const std::vector<double>& local = tempogram.local();
  EXPECT_GT(local[40], 10.0 * std::max(0.0, local[60]));
  // The whole file still holds the first half.
  const std::vector<double>& whole = tempogram.wholeFile();
  EXPECT_GT(whole[60], 0.3 * whole[40]);
}

// Without local sums the whole file's are the same, bit for bit, past the ring's first wrap.
TEST(Tempogram, WholeFileAloneSumsTheSame) {
  tempo::Tempogram both(kFrameSeconds, 0.8, 6.0);
  tempo::Tempogram whole(kFrameSeconds, 0.8, 0.0);
  pushPulses(both, 37, 1500);
  pushPulses(whole, 37, 1500);
  EXPECT_EQ(whole.wholeFile(), both.wholeFile());
  EXPECT_GT(whole.wholeFile()[37], 0.0);
  for (const double value : whole.local()) EXPECT_EQ(value, 0.0);
}

}  // namespace
