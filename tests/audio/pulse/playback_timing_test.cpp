// The playback stream's clock arithmetic (audio/pulse/playback_timing.h), without a server.
#include <gtest/gtest.h>

#include <cstdint>

#include "audio/pulse/playback_timing.h"

namespace {

TEST(PlaybackTiming, StreamTimeAsFrames) {
  struct Case {
    std::uint64_t baseFrames;
    std::uint64_t offsetFrames;  // the track before's frames in the same stream
    std::uint64_t timeUs;
    int rateHz;
    std::uint64_t heard;
  };
  const Case cases[] = {
      {0, 0, 0, 44100, 0},
      {0, 0, 1'000'000, 44100, 44100},
      {0, 0, 22, 44100, 0},                   // 0.97 of a frame: not heard yet
      {0, 0, 23, 44100, 1},
      {1000, 0, 1'000'000, 48000, 49000},     // a stream opened at frame 1000
      {0, 0, 36'000'000'000, 192000, 6'912'000'000},  // ten hours at 192 kHz, exactly
      // Following 66167 frames of the track before: its first frame until they are heard,
      // then one frame a frame.
      {0, 66167, 1'000'000, 44100, 0},
      {0, 66167, 1'500'386, 44100, 0},        // frame 66167.02: the join itself
      {0, 66167, 1'500'409, 44100, 1},
      {0, 66167, 2'000'000, 44100, 88200 - 66167},
      {500, 48000, 2'000'000, 48000, 500 + 48000},  // a track that follows from frame 500
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baseFrames << " after " << c.offsetFrames << ", "
                                    << c.timeUs << " us at " << c.rateHz);
    EXPECT_EQ(audio::streamHeardFrames(c.baseFrames, c.offsetFrames, c.timeUs, c.rateHz), c.heard);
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

TEST(PlaybackTiming, NextTrackSitsRightAfterTheLastFrameHandedOver) {
  EXPECT_EQ(audio::joinStreamFrames(0, 0, 66167), 66167u);
  EXPECT_EQ(audio::joinStreamFrames(0, 44100, 66167), 66167u - 44100);  // a seek to 44100 first
  EXPECT_EQ(audio::joinStreamFrames(66167, 0, 1000), 67167u);  // the third track of a stream
  EXPECT_EQ(audio::joinStreamFrames(0, 5000, 5000), 0u);  // sought to the very end
}

TEST(PlaybackTiming, RefillTakesTheNextTrackOnlyAfterTheLastFrame) {
  constexpr std::uint64_t kEnd = 100'000;
  constexpr std::uint64_t kNone = audio::kNoEndFrames;
  struct Case {
    const char* what;
    std::uint64_t requested, delivered, written, end;
    bool hasNext;
    std::uint64_t nextDelivered, nextWritten;
    std::uint64_t own, next;
  };
  const Case cases[] = {
      {"mid-track", 4'000, 10'000, 50'000, kEnd, true, 0, 80'000, 4'000, 0},
      {"decoder behind", 4'000, 10'000, 11'000, kNone, true, 0, 80'000, 1'000, 0},
      {"resumed past what is decoded", 4'000, 12'000, 11'000, kNone, false, 0, 0, 0, 0},
      {"the join inside one request", 4'000, 99'000, kEnd, kEnd, true, 0, 80'000, 1'000, 3'000},
      {"the join, no next", 4'000, 99'000, kEnd, kEnd, false, 0, 80'000, 1'000, 0},
      {"end not known yet", 4'000, 99'000, 99'500, kNone, true, 0, 80'000, 500, 0},
      {"decoding ended short", 4'000, 60'000, 60'000, 60'000, true, 0, 80'000, 0, 4'000},
      {"all next", 4'000, kEnd, kEnd, kEnd, true, 6'000, 80'000, 0, 4'000},
      {"next's decoder behind", 4'000, kEnd, kEnd, kEnd, true, 6'000, 7'000, 0, 1'000},
      {"next from frame 500", 4'000, kEnd, kEnd, kEnd, true, 500, 500, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const audio::FillPlan plan = audio::planFill(c.requested, c.delivered, c.written, c.end,
                                                 c.hasNext, c.nextDelivered, c.nextWritten);
    EXPECT_EQ(plan.ownFrames, c.own);
    EXPECT_EQ(plan.nextFrames, c.next);
  }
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
