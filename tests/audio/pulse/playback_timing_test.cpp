// The playback stream's clock arithmetic (audio/pulse/playback_timing.h), without a server.
#include <gtest/gtest.h>

#include <cstdint>

#include "audio/pulse/playback_timing.h"

namespace {

TEST(PlaybackTiming, StreamTimeAsFrames) {
  struct Case {
    std::uint64_t baseFrames;
    std::uint64_t timeUs;
    int rateHz;
    std::uint64_t heard;
  };
  const Case cases[] = {
      {0, 0, 44100, 0},
      {0, 1'000'000, 44100, 44100},
      {0, 22, 44100, 0},                   // 0.97 of a frame: not heard yet
      {0, 23, 44100, 1},
      {1000, 1'000'000, 48000, 49000},     // a stream opened at frame 1000
      {0, 36'000'000'000, 192000, 6'912'000'000},  // ten hours at 192 kHz, exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baseFrames << " + " << c.timeUs << " us at " << c.rateHz);
    EXPECT_EQ(audio::streamHeardFrames(c.baseFrames, c.timeUs, c.rateHz), c.heard);
  }
}

TEST(PlaybackTiming, LostServerClockRunsFromItsBaseUnlessPaused) {
  constexpr std::int64_t kMs = 1'000'000;
  constexpr std::int64_t kBaseNs = 5'000 * kMs;
  struct Case {
    bool paused;
    std::int64_t sinceBaseNs;
    std::uint64_t frames;
  };
  const Case cases[] = {
      {false, 0, 1000},
      {false, 500 * kMs, 1000 + 24000},
      {false, -20 * kMs, 1000},  // a reading older than the base
      {true, 500 * kMs, 1000},   // paused: it stands
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "paused " << c.paused << ", " << c.sinceBaseNs << " ns");
    const audio::LostServerClock clock{1000, kBaseNs, c.paused};
    EXPECT_EQ(clock.framesAt(kBaseNs + c.sinceBaseNs, 48000), c.frames);
  }
}

TEST(PlaybackTiming, ResumedStreamStartsAheadButNotPastTheEnd) {
  EXPECT_EQ(audio::resumeFromFrames(10'000, 4410, 100'000), 14'410u);
  EXPECT_EQ(audio::resumeFromFrames(98'000, 4410, 100'000), 100'000u);
  EXPECT_EQ(audio::resumeFromFrames(10'000, 4410, audio::kNoEndFrames), 14'410u);
}

TEST(PlaybackTiming, RingRunsShortOnlyWhilePlayingAndDecoding) {
  constexpr std::uint64_t kLength = 1'000'000;
  struct Case {
    const char* what;
    std::uint64_t delivered, requested, written, end;
    bool shortOfData;
  };
  const Case cases[] = {
      {"enough decoded", 10'000, 4'000, 14'000, audio::kNoEndFrames, false},
      {"one frame short", 10'000, 4'000, 13'999, audio::kNoEndFrames, true},
      {"first request, before the first chunk", 0, 4'000, 0, audio::kNoEndFrames, false},
      {"decoding reached the length", 999'000, 4'000, kLength, audio::kNoEndFrames, false},
      {"decoding ended short of the length", 500'000, 4'000, 500'000, 500'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(audio::ringRunsShort(c.delivered, c.requested, c.written, kLength, c.end), c.shortOfData);
  }
}

}  // namespace
