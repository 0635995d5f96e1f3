// A track of over four hours: it neither ends at once nor drifts. On the manual clock its
// position is the clock's frame all the way, a tone placed near the end is heard exactly where
// it was put, and the end comes at the length to the frame.
#include <gtest/gtest.h>

#include <string>

#include "tests/hardening/playback_check.h"

namespace hardening {
namespace {

constexpr int kRate = 8000;
constexpr std::uint64_t kSeconds = 14500;  // 4 h 1 min 40 s
constexpr std::uint64_t kToneStart = 14390, kToneEnd = 14400;

using LongFileTest = PlayThroughTest;

TEST_F(LongFileTest, OverFourHoursPlaysWithoutDriftAndEndsAtItsLength) {
  // Mono MP3 at its lowest rate: silence with a 1 kHz tone for ten seconds near the end,
  // about 14 MB. The LAME header states the encoder's delay and padding, so the length is exact.
  const auto path = dir_ / "long.mp3";
  const std::string filter = "sine=f=1000:r=" + std::to_string(kRate) + ":d=" +
                             std::to_string(kSeconds) + ",volume=volume=0:enable='not(between(t," +
                             std::to_string(kToneStart) + "," + std::to_string(kToneEnd) + "))'";
  ASSERT_EQ(test_support::runCommand("ffmpeg -nostdin -v error -y -f lavfi -i \"" + filter +
                                   "\" -ac 1 -c:a libmp3lame -b:a 8k '" + path.string() + "'"),
            0);

  Watchdog watchdog("the four-hour track", std::chrono::seconds(240));
  const audio::Handle handle = engine.streamCreateFile(path, 0, 0, audio::kStreamDefault);
  ASSERT_NE(handle, 0u) << audio::errorText(engine.errorGetCode());
  const std::uint64_t lengthBytes = engine.channelGetLength(handle, audio::kPosByte);
  EXPECT_EQ(lengthBytes, kSeconds * kRate * 2);
  EXPECT_DOUBLE_EQ(engine.channelBytes2Seconds(handle, lengthBytes), static_cast<double>(kSeconds));

  // Just before the tone, in its middle, and just after it.
  const auto at = [](double seconds) { return seconds / static_cast<double>(kSeconds); };
  const std::vector<double> sampleAt{at(kToneStart - 5), at(kToneStart + 5), at(kToneEnd + 5)};
  const PlayReport report = playThrough(handle, true, sampleAt);
  if (HasFailure()) return;
  EXPECT_TRUE(report.reachedEnd);
  EXPECT_EQ(report.endFrame, kSeconds * kRate);
  ASSERT_EQ(report.samples.size(), 3u);
  EXPECT_LT(report.samples[0].level, 0.01f) << "the tone came early";
  EXPECT_GT(report.samples[1].level, 0.05f) << "the tone is not where it was put";
  EXPECT_EQ(report.samples[1].peakBin, 1000 * 4096 / kRate);
  EXPECT_LT(report.samples[2].level, 0.01f) << "the tone came late";
}

}  // namespace
}  // namespace hardening
