// When --listen's window rests and wakes: readings pushed as the window takes them.

#include "window/frame_rest.h"

#include <gtest/gtest.h>

namespace window {
namespace {

constexpr float kSilence = 0.0f;
constexpr float kSound = 10.0f;

TEST(FrameRest, RestsAfterFiveQuietSecondsAndWakesAtTheFirstSound) {
  FrameRest rest;
  EXPECT_FALSE(rest.resting());  // nothing heard yet: full rate
  rest.heard(1000, kSilence);    // the first reading counts as the last sound
  rest.heard(5999, kSilence);
  EXPECT_FALSE(rest.resting());
  rest.heard(6000, kSilence);
  EXPECT_TRUE(rest.resting());
  rest.heard(6020, FrameRest::kSoundLevel * 0.9f);  // below the bar: still quiet
  EXPECT_TRUE(rest.resting());
  rest.heard(6040, FrameRest::kSoundLevel);
  EXPECT_FALSE(rest.resting());
  rest.heard(11039, kSilence);  // the quiet counts from the last sound
  EXPECT_FALSE(rest.resting());
  rest.heard(11040, kSilence);
  EXPECT_TRUE(rest.resting());
}

TEST(FrameRest, SoundKeepsItAwake) {
  FrameRest rest;
  for (int t = 0; t <= 20000; t += 20) {
    rest.heard(t, t % 4000 == 0 ? kSound : kSilence);  // a sound every 4 s
    ASSERT_FALSE(rest.resting()) << t;
  }
}

TEST(FrameRest, AtRestAFrameIsDueAfterItsPeriod) {
  FrameRest rest;
  rest.heard(0, kSilence);
  rest.heard(5000, kSilence);
  rest.drawn(5000);
  EXPECT_FALSE(rest.frameDue(5000 + FrameRest::kRestFramePeriodMs - 1));
  EXPECT_TRUE(rest.frameDue(5000 + FrameRest::kRestFramePeriodMs));
}

}  // namespace
}  // namespace window
