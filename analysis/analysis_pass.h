#pragma once
// The analysis worker's state and one pass of its loop, apart from the thread, so that a test
// or a benchmark can drive passes one by one on a source of its choosing.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "analysis/spectrum_smoothing.h"
#include "beat/beat_detector.h"
#include "beat/playback_source.h"

namespace analysis {

class AnalysisPass {
 public:
  using Sleeper = std::function<void(std::chrono::nanoseconds)>;
  using DetectorFactory = std::function<std::unique_ptr<beat::BeatDetector>()>;

  // Pause at the start of every pass.
  static constexpr std::chrono::milliseconds kPassSleep{3};

  // Set-up: reads the position, then the length of source, then builds the detector with
  // makeDetector. source and whatever the detector uses must outlive the pass object.
  // sleeper is called with kPassSleep once per pass. Analysis thread only, as is every call.
  AnalysisPass(beat::PlaybackSource& source, const DetectorFactory& makeDetector,
               Sleeper sleeper);

  // One pass, in this order: end test (raises mainLoopExitRequested when the position read
  // last is at or past the length, on every such pass), sleep, detector pass published as
  // currentBpm, own spectrum read, position read, smoothing, publication of all 1024 smoothed
  // values into displaySpectrum (relaxed stores, increasing index).
  void run();

  // Position read last and the length read at set-up, full 64-bit, -1 when the read failed.
  std::int64_t positionBytes() const { return positionBytes_; }
  std::int64_t lengthBytes() const { return lengthBytes_; }

  beat::BeatDetector& detector() { return *detector_; }

 private:
  beat::PlaybackSource& source_;
  Sleeper sleeper_;
  std::int64_t positionBytes_;
  std::int64_t lengthBytes_;
  std::unique_ptr<beat::BeatDetector> detector_;
  std::array<float, beat::kSpectrumValues> fftBuffer_{};
  std::array<float, kSmoothedValues> smoothingBuffer_{};
};

}  // namespace analysis
