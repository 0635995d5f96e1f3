// Pause, seek and volume on the engine, on the silent device and the manual clock: the position
// they leave, and (through the level of the last frame heard) that the frames heard there are
// the file's own frames at that place.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include "audio/engine.h"
#include "tests/support/manual_engine_fixture.h"

namespace test_support {
namespace {

constexpr int kRate = 44100;
constexpr std::uint64_t kTooth = 4410;  // the sawtooth rises over 100 ms

// Every frame's value tells its place within its 100 ms: frame f holds (f % kTooth) / kTooth
// (plus a small offset so that no frame is 0, which a read outside the ring also gives).
float tooth(std::uint64_t frame) {
  return 0.05f + 0.9f * static_cast<float>(frame % kTooth) / static_cast<float>(kTooth);
}

class PauseSeekTest : public ManualEngineTest {
 protected:
  audio::Handle openTooth(double seconds, const std::string& format = "wav") {
    const auto frames = static_cast<std::uint64_t>(seconds * kRate);
    const auto signal = makeSignal(frames, 2, [](std::uint64_t f, int) { return tooth(f); });
    if (format == "wav") return openFloatWav(kRate, 2, signal);
    writeWavFloat(dir_ / "source.wav", kRate, 2, signal);
    const auto path = dir_ / ("tooth." + format);
    EXPECT_TRUE(ffmpegConvert(dir_ / "source.wav", "-c:a flac -sample_fmt s32", path));
    rateHz_ = kRate;
    const audio::Handle handle = engine.streamCreateFile(path, 0, 0, audio::kStreamDefault);
    EXPECT_NE(handle, 0u) << engine.errorGetCode();
    return handle;
  }

  // Moves the manual clock on by exactly `frames` frames.
  void advanceFrames(std::uint64_t frames) {
    engine.advanceClock(std::chrono::nanoseconds((frames * 1'000'000'000 + kRate - 1) / kRate));
  }

  std::uint64_t positionFrames(audio::Handle handle) {
    return engine.channelGetPosition(handle, audio::kPosByte) / 4;  // 2 channels x 2 bytes
  }

  // The value of the last frame heard: the RMS level over one frame is its magnitude.
  float lastHeardValue(audio::Handle handle) {
    float levels[2] = {};
    EXPECT_TRUE(engine.channelGetLevelEx(handle, levels, 1.0f / kRate, audio::kLevelRms));
    return levels[0];
  }
};

TEST_F(PauseSeekTest, SeekLandsOnTheFramesFileOfThatPlace) {
  struct Case {
    const char* format;
    double fromSeconds;
    std::uint64_t toFrame;
  };
  const Case cases[] = {
      {"wav", 0.5, 3 * kRate + 123},  // forward
      {"wav", 4.0, kRate / 2 + 7},    // back
      {"wav", 0.0, 0},                // to the start
      {"flac", 0.5, 3 * kRate + 123}, // a demuxer that seeks to a frame before, then cut
      {"flac", 4.0, kRate / 2 + 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " from " << c.fromSeconds << " s to frame " << c.toFrame);
    const audio::Handle handle = openTooth(5.0, c.format);
    play(handle);
    moveTo(static_cast<std::uint64_t>(c.fromSeconds * kRate));
    ASSERT_TRUE(engine.channelSetPosition(handle, c.toFrame * 4, audio::kPosByte)) << engine.errorGetCode();
    EXPECT_EQ(positionFrames(handle), c.toFrame) << "the position reads the new place at once";
    advanceFrames(10);
    EXPECT_EQ(positionFrames(handle), c.toFrame + 10);
    EXPECT_NEAR(lastHeardValue(handle), tooth(c.toFrame + 9), 1e-5);
    EXPECT_EQ(engine.channelIsActive(handle), audio::kActivePlaying);
  }
}

TEST_F(PauseSeekTest, PauseHoldsThePositionAndGoesOnFromTheSameFrame) {
  const audio::Handle handle = openTooth(5.0);
  play(handle);
  moveTo(kRate);
  ASSERT_TRUE(engine.channelPause(handle)) << engine.errorGetCode();
  EXPECT_EQ(engine.channelIsActive(handle), audio::kActivePaused);
  advanceFrames(2 * kRate);
  EXPECT_EQ(positionFrames(handle), static_cast<std::uint64_t>(kRate)) << "stands while paused";

  // A seek while paused stays paused, at its new place.
  ASSERT_TRUE(engine.channelSetPosition(handle, 2 * kRate * 4, audio::kPosByte));
  advanceFrames(kRate);
  EXPECT_EQ(positionFrames(handle), static_cast<std::uint64_t>(2 * kRate));
  EXPECT_EQ(engine.channelIsActive(handle), audio::kActivePaused);

  ASSERT_TRUE(engine.channelPlay(handle, false));
  EXPECT_EQ(engine.channelIsActive(handle), audio::kActivePlaying);
  advanceFrames(500);
  EXPECT_EQ(positionFrames(handle), static_cast<std::uint64_t>(2 * kRate + 500));
  EXPECT_NEAR(lastHeardValue(handle), tooth(2 * kRate + 499), 1e-6);
}

TEST_F(PauseSeekTest, SeekPastTheEndEndsTheTrack) {
  const audio::Handle handle = openTooth(2.0);
  play(handle);
  moveTo(kRate / 2);
  const std::uint64_t length = engine.channelGetLength(handle, audio::kPosByte);
  ASSERT_TRUE(engine.channelSetPosition(handle, length + 8000, audio::kPosByte));
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), length);
  EXPECT_EQ(engine.channelIsActive(handle), audio::kActiveStopped);
}

TEST_F(PauseSeekTest, VolumeIsKeptAndTakenWithinItsRange) {
  const audio::Handle handle = openTooth(1.0);
  EXPECT_EQ(engine.channelGetVolume(handle), 1.0f) << "the server's own until set";
  const float cases[][2] = {{0.35f, 0.35f}, {1.2f, 1.2f}, {1.7f, audio::kMaxVolume}, {-0.2f, 0.0f}, {NAN, 0.0f}};
  for (const auto& c : cases) {
    ASSERT_TRUE(engine.channelSetVolume(handle, c[0]));
    EXPECT_EQ(engine.channelGetVolume(handle), c[1]) << c[0];
  }
  EXPECT_FALSE(engine.channelSetPosition(handle, 0, 7)) << "an unknown mode";
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorBadArgument);
  EXPECT_FALSE(engine.channelPause(0));
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorHandle);
}

TEST_F(PauseSeekTest, AFreedStreamIsGone) {
  const audio::Handle handle = openTooth(1.0);
  play(handle);
  const audio::Handle other = openTooth(1.0);
  ASSERT_TRUE(engine.streamFree(handle));
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), audio::kInvalidBytes);
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorHandle);
  EXPECT_FALSE(engine.streamFree(handle)) << "only once";
  EXPECT_NE(engine.channelGetLength(other, audio::kPosByte), audio::kInvalidBytes) << "the other lives on";
}

}  // namespace
}  // namespace test_support
