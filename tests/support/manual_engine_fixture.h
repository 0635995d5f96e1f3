#pragma once
// An engine of the test's own on the silent device and its manual clock, with helpers to make
// files and move the clock to an exact frame.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/engine.h"
#include "tests/support/audio_test_files.h"

namespace test_support {

class ManualEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.init(audio::kSilentDevice, 44100, 0)) << engine.errorGetCode();
  }

  // Writes a float WAV of the signal and opens it; fails the test if it does not open.
  audio::Handle openFloatWav(int rateHz, int channels, const std::vector<float>& signal,
                             const std::string& name = "signal.wav") {
    const auto path = dir_ / name;
    writeWavFloat(path, rateHz, channels, signal);
    const audio::Handle handle = engine.streamCreateFile(path, 0, 0, audio::kStreamDefault);
    EXPECT_NE(handle, 0u) << engine.errorGetCode();
    rateHz_ = rateHz;
    return handle;
  }

  // Starts playback with the clock at the stream's frame 0.
  void play(audio::Handle handle) {
    ASSERT_TRUE(engine.channelPlay(handle, false)) << engine.errorGetCode();
    elapsedNs_ = 0;
  }

  // Moves the manual clock so that exactly `frame` frames have been heard since play().
  void moveTo(std::uint64_t frame) {
    const std::int64_t targetNs = static_cast<std::int64_t>(
        (static_cast<__int128>(frame) * 1'000'000'000 + rateHz_ - 1) / rateHz_);
    ASSERT_GE(targetNs, elapsedNs_) << "the clock only moves forward";
    engine.advanceClock(std::chrono::nanoseconds(targetNs - elapsedNs_));
    elapsedNs_ = targetNs;
  }

  TempDir dir_;
  // After the folder: destroyed first, while its files are still there.
  audio::Engine engine{audio::Clock::kManual};
  int rateHz_ = 44100;
  std::int64_t elapsedNs_ = 0;
};

}  // namespace test_support
