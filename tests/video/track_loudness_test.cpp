// Integrated loudness against BS.1770's reference: a 997 Hz sine at 0 dBFS in both channels of a
// stereo track reads 0 LUFS; silence is gated out; the gain brings a track to the target.

#include "video/track_loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> stereoSine(int rateHz, double seconds, double amplitude) {
  const auto frames = static_cast<std::size_t>(rateHz * seconds);
  std::vector<float> samples(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto value = static_cast<float>(amplitude * std::sin(2 * M_PI * 997.0 * i / rateHz));
    samples[2 * i] = samples[2 * i + 1] = value;
  }
  return samples;
}

TEST(TrackLoudness, ASineReadsItsReferenceLevelAtEitherRate) {
  struct Case {
    int rateHz;
    double amplitude, expectedLufs;
  };
  for (const Case c : {Case{48000, 1.0, 0.0}, Case{44100, 1.0, 0.0}, Case{44100, 0.1, -20.0}}) {
    video::IntegratedLoudness meter(c.rateHz, 2);
    const std::vector<float> samples = stereoSine(c.rateHz, 3.0, c.amplitude);
    meter.add(samples.data(), samples.size() / 2);
    ASSERT_TRUE(meter.lufs());
    EXPECT_NEAR(*meter.lufs(), c.expectedLufs, 0.2) << c.rateHz << " Hz, amplitude " << c.amplitude;
  }
}

TEST(TrackLoudness, SilenceIsGatedOutAndGivesNoLevel) {
  video::IntegratedLoudness meter(44100, 2);
  const std::vector<float> silence(44100 * 2 * 2, 0.0f);
  meter.add(silence.data(), silence.size() / 2);
  EXPECT_FALSE(meter.lufs());
  const std::vector<float> tone = stereoSine(44100, 10.0, 0.1);
  meter.add(tone.data(), tone.size() / 2);
  meter.add(silence.data(), silence.size() / 2);
  ASSERT_TRUE(meter.lufs());
  EXPECT_NEAR(*meter.lufs(), -20.0, 0.3) << "the silent seconds do not lower it (the blocks across the edges a little)";
}

TEST(TrackLoudness, TheGainBringsTheTrackToTheTarget) {
  EXPECT_FLOAT_EQ(video::gainForLoudness(video::kTargetLufs), 1.0f);
  EXPECT_NEAR(video::gainForLoudness(-11.0), std::pow(10.0, 2.0 / 20.0), 1e-5);
  EXPECT_FLOAT_EQ(video::gainForLoudness(-60.0), 4.0f) << "kept within 0.5..4";
  EXPECT_FLOAT_EQ(video::gainForLoudness(0.0), 0.5f);
  EXPECT_FLOAT_EQ(video::gainForLoudness(std::nullopt), 1.0f);
}

}  // namespace
