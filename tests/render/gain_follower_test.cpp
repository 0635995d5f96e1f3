// The live gain: it settles on the gain a render takes from the track's loudness, eases in,
// holds through silence and follows a change of level slowly.

#include <gtest/gtest.h>

#include <cmath>

#include "render/gain_follower.h"

namespace {

using render::GainFollower;
using render::gainForLoudness;

constexpr double kFrameMs = 22.0;  // about the window's pace

// rms for ms of frames; returns the last gain.
float feed(GainFollower& follower, float rms, double ms) {
  float gain = follower.gain();
  for (double t = 0; t < ms; t += kFrameMs) gain = follower.follow(rms, kFrameMs);
  return gain;
}

// The stereo loudness of a level heard on the first channel (both channels alike).
double lufsOf(double rms) { return -0.691 + 10.0 * std::log10(2.0 * rms * rms); }

TEST(GainFollower, SettlesOnTheRendersGainForTheLoudnessHeard) {
  struct Case {
    const char* name;
    float rms;
  };
  const Case cases[] = {
      {"a loud master (-9 LUFS): gain 1", static_cast<float>(std::sqrt(std::pow(10.0, (-9.0 + 0.691) / 10.0) / 2.0))},
      {"a quiet master: more", 0.05f},
      {"very quiet: at most 4", 0.004f},
      {"louder than loud: at least 0.5", 0.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GainFollower follower;
    EXPECT_FLOAT_EQ(follower.gain(), 1.0f) << "nothing heard yet";
    EXPECT_FALSE(follower.lufs());
    const float gain = feed(follower, c.rms, 20000);
    ASSERT_TRUE(follower.lufs());
    EXPECT_NEAR(*follower.lufs(), lufsOf(c.rms), 1e-6);
    EXPECT_NEAR(gain, gainForLoudness(lufsOf(c.rms)), 1e-4);
  }
}

TEST(GainFollower, EasesInHoldsThroughSilenceAndFollowsSlowly) {
  GainFollower follower;
  const float quiet = 0.1f;  // about -17.7 LUFS: a gain of 2.7, inside the bounds
  const double target = gainForLoudness(lufsOf(quiet));
  ASSERT_GT(target, 2.0);
  // Half the ease heard: about half the way in decibels (whole blocks count).
  const float half = feed(follower, quiet, GainFollower::kEaseMs / 2);
  EXPECT_GT(std::log(half), 0.3 * std::log(target));
  EXPECT_LT(std::log(half), 0.7 * std::log(target));
  // Past the first kFollowMs, into the exponential mean.
  feed(follower, quiet, GainFollower::kFollowMs);
  const float settled = follower.gain();
  EXPECT_NEAR(settled, target, 1e-3);

  // Silence and paused frames (no time) change nothing, once the block the music ended in is
  // counted.
  const float held = feed(follower, 0.0f, GainFollower::kBlockMs);
  EXPECT_NEAR(held, settled, 0.03 * settled);
  EXPECT_FLOAT_EQ(feed(follower, 0.0f, 5000), held);
  EXPECT_FLOAT_EQ(feed(follower, 1e-5f, 5000), held) << "under the gate";
  EXPECT_FLOAT_EQ(follower.follow(0.5f, 0.0), held);

  // A louder passage: a second in, the gain has barely moved; after a minute it is the loud
  // level's.
  const float loud = 0.3f;
  const float afterASecond = feed(follower, loud, 1000);
  EXPECT_LT(afterASecond, held);
  EXPECT_GT(afterASecond, held * 0.7f) << "a slow follower, not the frame's level";
  EXPECT_NEAR(feed(follower, loud, 60000), gainForLoudness(lufsOf(loud)), 0.01);
}

}  // namespace
