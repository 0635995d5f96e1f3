#pragma once
// A lock-free ring of decoded float samples, indexed by absolute frame number.
//
// One writer (the stream's decoder thread) appends frames; the sound-server callback copies out
// frames it has been told are present; any number of readers copy windows around the playing
// position. Samples are atomics (release/acquire, plain moves on x86), and a claim counter lets
// a reader detect frames the writer may have overwritten while it copied, so no reader ever
// returns torn data.

#include <atomic>
#include <cstdint>
#include <memory>

namespace audio {

class SampleRing {
 public:
  // capacityFrames is rounded up to a power of two. channels 1..32. The first frame appended
  // is firstFrame (a stream that starts further in: a seek); frames before it read as 0.
  SampleRing(int channels, std::uint64_t capacityFrames, std::uint64_t firstFrame = 0);

  // The frame the ring started at.
  std::uint64_t firstFrame() const { return firstFrame_; }

  int channels() const { return channels_; }
  std::uint64_t capacityFrames() const { return mask_ + 1; }

  // Frames appended so far (acquire: their samples are visible). Any thread.
  std::uint64_t writtenFrames() const { return written_.load(std::memory_order_acquire); }

  // Writer thread only: appends frames of interleaved samples. The caller keeps the frames that
  // readers still need inside the ring (it overwrites frame f - capacity when it writes f).
  void append(const float* interleaved, std::uint64_t frames);

  // Any thread, never blocks or allocates: copies frames [firstFrame, firstFrame + frames) into
  // out (interleaved). Frames before 0, not yet written, or possibly overwritten read as 0.
  // Returns the number of frames copied from the ring.
  std::uint64_t read(std::int64_t firstFrame, std::uint64_t frames, float* out) const;

  // As read(), but each frame's channels averaged into one value: out holds frames floats.
  std::uint64_t readMono(std::int64_t firstFrame, std::uint64_t frames, float* out) const;

  // Sound-server callback: copies frames the caller knows are present and not yet overwritten
  // (below writtenFrames(), within capacity of it). No checks, no locks, no allocation.
  void copyPresent(std::uint64_t firstFrame, std::uint64_t frames, float* out) const;

 private:
  // The window logic shared by both reads; copyRun(slots, frames, out) copies consecutive slots.
  template <class CopyRun>
  std::uint64_t readWindow(std::int64_t firstFrame, std::uint64_t frames, std::uint64_t outChannels,
                           float* out, CopyRun copyRun) const;

  int channels_;
  std::uint64_t mask_;
  std::uint64_t firstFrame_;
  std::unique_ptr<std::atomic<float>[]> samples_;
  std::atomic<std::uint64_t> claimed_;  // frames the writer has started to write
  std::atomic<std::uint64_t> written_;  // frames completely written
};

}  // namespace audio
