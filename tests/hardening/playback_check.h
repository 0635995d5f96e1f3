#pragma once
// Plays an open stream to its end on the manual clock and checks what every read says on the
// way: the checks that hold for any stream, however broken the file it came from.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine.h"
#include "tests/support/manual_engine_fixture.h"

namespace hardening {

// What a run through the stream saw.
struct PlayReport {
  std::uint64_t lengthFrames = 0;
  int rateHz = 0;
  int channels = 0;
  bool reachedEnd = false;  // position == length once the clock passed the length
  // The first checkpoint at which the position was the length: where the track ended (early
  // when the rest of the file turned out unreadable).
  std::uint64_t endFrame = 0;
  // At each fraction of the length asked for: whether it still played there, the level of
  // channel 0 and the strongest spectrum bin.
  struct Sample {
    double at = 0;
    bool playing = false;
    float level = 0;
    int peakBin = 0;
  };
  std::vector<Sample> samples;
};

// Aborts the process with the case's name if the guarded scope runs longer than its limit: a
// hang in the engine must fail the run, not stall it until the suite's timeout.
class Watchdog {
 public:
  Watchdog(std::string what, std::chrono::seconds limit);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

// The manual-clock engine fixture with a play-through that checks, at some two hundred points, that
// the position is a whole frame, monotonic and never above the length; that spectrum and level
// reads succeed with finite values in range; and that the position is the length once the clock
// has passed it. With exactPosition, also that before the end the position is exactly the
// clock's frame. Samples levels and peaks at the given fractions of the length.
class PlayThroughTest : public test_support::ManualEngineTest {
 protected:
  PlayReport playThrough(audio::Handle handle, bool exactPosition,
                         const std::vector<double>& sampleAt);
};

}  // namespace hardening
