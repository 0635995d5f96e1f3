// Level, position and end of stream on the manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "tests/support/manual_engine_fixture.h"

namespace test_support {
namespace {

// Synthetic signals are played on the manual clock, and levels, positions and spectra are compared
// with values worked out from the same samples. A test opens a float WAV, starts it with play()
// and moves to an exact frame with moveTo(), which only goes forward and counts from the last
// start. Positions are in bytes at 2 bytes per sample and channel, although the files hold floats.
// Levels cover the 2400 frames before the position.
constexpr int kRate = 48000;
constexpr double kPi = std::numbers::pi;
constexpr std::uint64_t kLevelFrames = 2400;  // round(0.05 x 48000)

// Phase 0 falls on frame 0. At 1000 Hz a period is 48 frames, so a level window of 2400 frames
// holds exactly 50.
float sine(std::uint64_t frame, double hz) {
  return static_cast<float>(std::sin(2 * kPi * hz * static_cast<double>(frame) / kRate));
}

struct LevelCase {
  const char* name;
  // Takes the frame and the channel and returns the sample; left and right are the RMS values
  // expected for channels 0 and 1.
  std::function<float(std::uint64_t, int)> sample;
  float left;
  float right;
};

void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.name; }

class LevelSignalTest : public ManualEngineTest, public ::testing::WithParamInterface<LevelCase> {};

// The constant -0.5 expects 0.5, since squaring drops the sign. Unequal channels show up a swap or
// a mix of the two.
const LevelCase kLevelCases[] = {
    // 1 kHz: the 50 ms window holds whole periods, so the RMS is exactly 1/sqrt(2).
    {"FullScaleSine", [](std::uint64_t f, int) { return sine(f, 1000); }, 0.70711f, 0.70711f},
    {"RightChannelOnly", [](std::uint64_t f, int c) { return c == 1 ? sine(f, 1000) : 0.0f; }, 0.0f,
     0.70711f},
    {"Silence", [](std::uint64_t, int) { return 0.0f; }, 0.0f, 0.0f},
    {"HalfScaleConstantLeft", [](std::uint64_t, int c) { return c == 0 ? -0.5f : 0.25f; }, 0.5f,
     0.25f},
};

TEST_P(LevelSignalTest, ReadsRmsPerChannel) {
  const LevelCase& c = GetParam();
  const audio::Handle handle = openFloatWav(kRate, 2, makeSignal(kRate, 2, c.sample));
  play(handle);
  moveTo(kRate / 2);
  float levels[audio::kMaxChannels] = {-1, -1, -1};
  ASSERT_TRUE(engine.channelGetLevelEx(handle, levels, 0.05f, audio::kLevelRms));
  EXPECT_EQ(engine.errorGetCode(), audio::kOk);
  EXPECT_NEAR(levels[0], c.left, 1e-4);
  EXPECT_NEAR(levels[1], c.right, 1e-4);
  EXPECT_EQ(levels[2], -1) << "one value per channel of the stream, no more";
}

INSTANTIATE_TEST_SUITE_P(Signals, LevelSignalTest, ::testing::ValuesIn(kLevelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The window is exactly [p - 2400, p): a ramp makes any off-by-one visible, also at the start
// where part of the window lies before the stream (counted as zeros).
TEST_F(ManualEngineTest, LevelWindowEndsAtThePosition) {
  constexpr std::uint64_t kFrames = 10000;
  const auto signal = makeSignal(kFrames, 1, [](std::uint64_t f, int) { return f / 10000.0f; });
  const audio::Handle handle = openFloatWav(kRate, 1, signal);
  play(handle);
  for (std::uint64_t position : {std::uint64_t{0}, std::uint64_t{1000}, std::uint64_t{5000}}) {
    moveTo(position);
    double sum = 0;
    for (std::int64_t f = static_cast<std::int64_t>(position) - kLevelFrames;
         f < static_cast<std::int64_t>(position); ++f) {
      if (f >= 0) sum += static_cast<double>(signal[f]) * signal[f];
    }
    float level = -1;
    ASSERT_TRUE(engine.channelGetLevelEx(handle, &level, 0.05f, audio::kLevelRms));
    EXPECT_NEAR(level, std::sqrt(sum / kLevelFrames), 1e-6) << "position " << position;
  }
}

TEST_F(ManualEngineTest, PositionFollowsTheClockAndEndsExactlyAtTheLength) {
  constexpr std::uint64_t kFrames = 30000;
  const audio::Handle handle =
      openFloatWav(kRate, 2, makeSignal(kFrames, 2, [](std::uint64_t, int) { return 0.1f; }));
  const std::uint64_t length = engine.channelGetLength(handle, audio::kPosByte);
  ASSERT_EQ(length, kFrames * 4);
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), 0u) << "before play";
  engine.advanceClock(std::chrono::seconds(5));
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), 0u) << "time before play is not played";
  play(handle);
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), 0u);
  std::uint64_t previous = 0;
  for (std::uint64_t frame : {1u, 2u, 441u, 12345u, 29999u}) {
    moveTo(frame);
    const std::uint64_t position = engine.channelGetPosition(handle, audio::kPosByte);
    EXPECT_EQ(position, frame * 4);
    EXPECT_GE(position, previous);
    previous = position;
  }
  // The worker's end test: position > length - 1 only once the last frame has been heard.
  EXPECT_LT(engine.channelGetPosition(handle, audio::kPosByte), length);
  moveTo(kFrames);
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), length);
  moveTo(kFrames * 10);
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), length) << "clamped";
  EXPECT_DOUBLE_EQ(engine.channelBytes2Seconds(handle, length), static_cast<double>(kFrames) / kRate);
  EXPECT_DOUBLE_EQ(engine.channelBytes2Seconds(handle, 4 * kRate), 1.0);
  audio::ChannelInfo info;
  ASSERT_TRUE(engine.channelGetInfo(handle, &info));
  EXPECT_EQ(info.rateHz, kRate);
  EXPECT_EQ(info.channels, 2);
}

TEST_F(ManualEngineTest, PlayAgainKeepsPlaying) {
  const audio::Handle handle =
      openFloatWav(kRate, 1, makeSignal(kRate, 1, [](std::uint64_t, int) { return 0.0f; }));
  play(handle);
  moveTo(1000);
  ASSERT_TRUE(engine.channelPlay(handle, false));
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), 2000u);
}

// restart=true starts again from the first frame: position and the audio read both rewind.
TEST_F(ManualEngineTest, PlayWithRestartStartsAgain) {
  constexpr std::uint64_t kFrames = 20000;
  const auto signal = makeSignal(kFrames, 1, [](std::uint64_t f, int) { return f / 20000.0f; });
  const audio::Handle handle = openFloatWav(kRate, 1, signal);
  play(handle);
  moveTo(15000);
  ASSERT_EQ(engine.channelGetPosition(handle, audio::kPosByte), 30000u);
  ASSERT_TRUE(engine.channelPlay(handle, true)) << engine.errorGetCode();
  elapsedNs_ = 0;  // playback time counts again from here
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), 0u);
  moveTo(kLevelFrames);
  float level = -1;
  ASSERT_TRUE(engine.channelGetLevelEx(handle, &level, 0.05f, audio::kLevelRms));
  double sum = 0;
  for (std::uint64_t f = 0; f < kLevelFrames; ++f) sum += static_cast<double>(signal[f]) * signal[f];
  EXPECT_NEAR(level, std::sqrt(sum / kLevelFrames), 1e-6) << "the first frames again";
  moveTo(kFrames);
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), kFrames * 2);
}

// The spectrum at the very end reads the last 2048 frames and zeros after them.
TEST_F(ManualEngineTest, SpectrumAtTheEndHasOnlyThePastHalf) {
  constexpr std::uint64_t kFrames = 8192;
  const audio::Handle handle =
      openFloatWav(kRate, 1, makeSignal(kFrames, 1, [](std::uint64_t, int) { return 1.0f; }));
  play(handle);
  moveTo(kFrames);
  std::vector<float> bins(2048);
  ASSERT_EQ(engine.channelGetData(handle, bins.data(), audio::kDataFft4096), 8192);
  // Ones under the window's first half (n = 0..2047): the window sums to 1023.5 there.
  constexpr float kHalfWindowBin0 = 1023.5f * 2 / 4096;
  EXPECT_NEAR(bins[0], kHalfWindowBin0, 1e-5);
  moveTo(kFrames + 4096);
  ASSERT_EQ(engine.channelGetData(handle, bins.data(), audio::kDataFft4096), 8192);
  EXPECT_NEAR(bins[0], kHalfWindowBin0, 1e-5) << "position stays at the length";
}

}  // namespace
}  // namespace test_support
