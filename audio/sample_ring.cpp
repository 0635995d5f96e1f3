#include "audio/sample_ring.h"

#include <algorithm>

#include "audio/mono_mix.h"
#include "audio/ring_window.h"

namespace audio {

namespace {

// 1000 gives 1024, 1024 stays as it is, and 0 gives 1.
std::uint64_t roundUpToPowerOfTwo(std::uint64_t value) {
  std::uint64_t result = 1;
  while (result < value) result <<= 1;
  return result;
}

}  // namespace

SampleRing::SampleRing(int channels, std::uint64_t capacityFrames, std::uint64_t firstFrame)
    : channels_(channels),
      mask_(roundUpToPowerOfTwo(std::max<std::uint64_t>(capacityFrames, 1)) - 1),
      firstFrame_(firstFrame),
      samples_(new std::atomic<float>[(mask_ + 1) * static_cast<std::uint64_t>(channels)]),
      claimed_(firstFrame),
      written_(firstFrame) {}

// One writer at a time: the total is loaded and stored back, not added atomically.
void SampleRing::append(const float* interleaved, std::uint64_t frames) {
  const std::uint64_t start = written_.load(std::memory_order_relaxed);
  // Announce the claim before touching any slot. Samples are stored with release and loaded
  // with acquire (plain moves on x86), so a reader that sees one new sample also sees the claim.
  claimed_.store(start + frames, std::memory_order_relaxed);
  const auto ch = static_cast<std::uint64_t>(channels_);
  for (std::uint64_t i = 0; i < frames; ++i) {
    std::atomic<float>* slot = &samples_[((start + i) & mask_) * ch];
    for (std::uint64_t c = 0; c < ch; ++c) {
      slot[c].store(interleaved[i * ch + c], std::memory_order_release);
    }
  }
  // Published last, so a reader that acquires this total finds the samples below it stored.
  written_.store(start + frames, std::memory_order_release);
}

template <class CopyRun>
std::uint64_t SampleRing::readWindow(std::int64_t firstFrame, std::uint64_t frames,
                                     std::uint64_t outChannels, float* out,
                                     CopyRun copyRun) const {
  const std::uint64_t capacity = mask_ + 1;
  const std::uint64_t written = written_.load(std::memory_order_acquire);
  const std::int64_t oldest = static_cast<std::int64_t>(
      std::max(firstFrame_, written > capacity ? written - capacity : 0));
  const auto ch = static_cast<std::uint64_t>(channels_);
  const RingWindowRun run = copyRingWindow(
      firstFrame, frames, outChannels, out, oldest, static_cast<std::int64_t>(written), mask_,
      [&](std::uint64_t firstSlot, std::uint64_t runFrames, float* dst) {
        copyRun(&samples_[firstSlot * ch], runFrames, dst);
      });
  const std::int64_t copyBegin = run.begin;
  const std::int64_t copyEnd = run.end;
  if (copyBegin >= copyEnd) return 0;
  auto outAt = [&](std::int64_t frame) {
    return out + static_cast<std::uint64_t>(frame - firstFrame) * outChannels;
  };
  // Frames the writer may have reached while we copied are not trusted: clear them.
  const std::uint64_t claimed = claimed_.load(std::memory_order_relaxed);
  const std::int64_t intact = claimed > capacity ? static_cast<std::int64_t>(claimed - capacity) : 0;
  std::int64_t validBegin = copyBegin;
  if (intact > copyBegin) {
    validBegin = std::min(intact, copyEnd);
    std::fill(outAt(copyBegin), outAt(validBegin), 0.0f);
  }
  return static_cast<std::uint64_t>(copyEnd - validBegin);
}

// out must hold frames times the channel count, as the parts without data are filled too.
std::uint64_t SampleRing::read(std::int64_t firstFrame, std::uint64_t frames, float* out) const {
  const auto ch = static_cast<std::uint64_t>(channels_);
  return readWindow(firstFrame, frames, ch, out,
                    [ch](const std::atomic<float>* src, std::uint64_t runFrames, float* dst) {
                      // One flat loop over the run's samples: no per-frame index arithmetic.
                      const std::uint64_t samples = runFrames * ch;
                      for (std::uint64_t i = 0; i < samples; ++i) {
                        dst[i] = src[i].load(std::memory_order_acquire);
                      }
                    });
}

std::uint64_t SampleRing::readMono(std::int64_t firstFrame, std::uint64_t frames, float* out) const {
  const int channels = channels_;
  return readWindow(firstFrame, frames, 1, out,
                    [channels](const std::atomic<float>* src, std::uint64_t runFrames, float* dst) {
                      mixToMono(src, runFrames, channels, dst);
                    });
}

// Checks neither the written total nor the claim: the caller must ask for frames already written
// and not yet overwritten. PulsePlayback::fill keeps to the first by limiting its request to
// writtenFrames().
void SampleRing::copyPresent(std::uint64_t firstFrame, std::uint64_t frames, float* out) const {
  const auto ch = static_cast<std::uint64_t>(channels_);
  for (std::uint64_t i = 0; i < frames; ++i) {
    const std::atomic<float>* slot = &samples_[((firstFrame + i) & mask_) * ch];
    for (std::uint64_t c = 0; c < ch; ++c) {
      out[i * ch + c] = slot[c].load(std::memory_order_relaxed);
    }
  }
}

}  // namespace audio
