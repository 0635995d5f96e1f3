#pragma once
// A capture as the engine's reads see it: the ring the server fills, its position the frames
// captured less the monitored sink's latency, and no end.
//
// Allocated once and never deleted, as a Stream is: threads may still hold its address while
// the process ends; shutdown() releases the capture once no caller is inside.

#include <atomic>
#include <memory>

#include "audio/capture.h"
#include "audio/channel.h"

namespace audio {

class CaptureStream final : public Channel {
 public:
  explicit CaptureStream(std::unique_ptr<Capture> capture);

  int rateHz() const override { return rateHz_; }
  int channels() const override { return channels_; }
  // The most frames whose byte count (frames x channels x 2) fits an int64: never reached.
  std::uint64_t lengthFrames() const override { return lengthFrames_; }

  bool enter() override;
  void leave() override;

  // A capture runs from its creation.
  int play(bool restart) override;

  // Frames captured less the heard delay (0 while fewer have come), never less than an
  // earlier answer: a delay that grows holds the position until the frames catch up.
  std::uint64_t positionFrames() override;

  // The window ending at the position.
  std::int64_t spectrumFirstFrame(std::uint64_t positionFrames, int windowFrames) const override {
    return static_cast<std::int64_t>(positionFrames) - windowFrames;
  }

  OutputGlitches outputGlitches() override { return {}; }
  void readFrames(std::int64_t firstFrame, std::uint64_t frames, float* out) override;
  void readMonoFrames(std::int64_t firstFrame, std::uint64_t frames, float* out) override;
  bool decodeStats(DecodeStats*) const override { return false; }
  void shutdown() override;

 private:
  std::unique_ptr<Capture> capture_;
  const SampleRing* ring_;
  const int rateHz_;
  const int channels_;
  const std::uint64_t lengthFrames_;
  std::atomic<bool> closing_{false};
  std::atomic<int> callers_{0};
  std::atomic<std::uint64_t> lastPosition_{0};
};

}  // namespace audio
