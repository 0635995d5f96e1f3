#pragma once
// The engine on the silent device and the manual clock, with helpers to make files and move
// the clock to an exact frame.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/engine.h"
#include "audio/manual_clock.h"
#include "tests/support/audio_test_files.h"

namespace audio_test {

class ManualEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio::enableManualClock();
    ASSERT_TRUE(audio::init(audio::kSilentDevice, 44100, 0)) << audio::errorGetCode();
  }
  void TearDown() override {
    audio::free();
    audio::disableManualClock();
  }

  // Writes a float WAV of the signal and opens it; fails the test if it does not open.
  audio::Handle openFloatWav(int rateHz, int channels, const std::vector<float>& signal,
                             const std::string& name = "signal.wav") {
    const auto path = dir_ / name;
    writeWavFloat(path, rateHz, channels, signal);
    const audio::Handle handle = audio::streamCreateFile(path, 0, 0, audio::kStreamDefault);
    EXPECT_NE(handle, 0u) << audio::errorGetCode();
    rateHz_ = rateHz;
    return handle;
  }

  // Starts playback with the clock at the stream's frame 0.
  void play(audio::Handle handle) {
    ASSERT_TRUE(audio::channelPlay(handle, false)) << audio::errorGetCode();
    elapsedNs_ = 0;
  }

  // Moves the manual clock so that exactly `frame` frames have been heard since play().
  void moveTo(std::uint64_t frame) {
    const std::int64_t targetNs = static_cast<std::int64_t>(
        (static_cast<__int128>(frame) * 1'000'000'000 + rateHz_ - 1) / rateHz_);
    ASSERT_GE(targetNs, elapsedNs_) << "the clock only moves forward";
    audio::advanceClock(std::chrono::nanoseconds(targetNs - elapsedNs_));
    elapsedNs_ = targetNs;
  }

  TempDir dir_;
  int rateHz_ = 44100;
  std::int64_t elapsedNs_ = 0;
};

}  // namespace audio_test
