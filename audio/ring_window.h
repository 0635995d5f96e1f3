#pragma once
// The window copy every ring reader shares: frames [firstFrame, firstFrame + frames) of a ring
// whose size is a power of two, with the frames the ring does not hold read as 0.

#include <algorithm>
#include <cstdint>

namespace audio {

// Frames of the window that came from the ring: [begin, end), empty when begin >= end.
struct RingWindowRun {
  std::int64_t begin;
  std::int64_t end;
};

// Fills out (frames * outChannels floats) from a ring holding frames [heldBegin, heldEnd) at
// slots frame & slotMask. Frames outside that range are 0. copyRun(firstSlot, runFrames, dst)
// copies runFrames consecutive slots from firstSlot into dst; it is called at most twice (up to
// the ring's end, then from its start). Never allocates; costs one pass over the window.
template <class CopyRun>
RingWindowRun copyRingWindow(std::int64_t firstFrame, std::uint64_t frames,
                             std::uint64_t outChannels, float* out, std::int64_t heldBegin,
                             std::int64_t heldEnd, std::uint64_t slotMask, CopyRun copyRun) {
  const std::int64_t copyBegin = std::max(firstFrame, heldBegin);
  const std::int64_t copyEnd = std::min(firstFrame + static_cast<std::int64_t>(frames), heldEnd);
  if (copyBegin >= copyEnd) {
    std::fill(out, out + frames * outChannels, 0.0f);
    return {copyBegin, copyBegin};
  }
  float* const copyOut = out + static_cast<std::uint64_t>(copyBegin - firstFrame) * outChannels;
  const auto count = static_cast<std::uint64_t>(copyEnd - copyBegin);
  std::fill(out, copyOut, 0.0f);
  std::fill(copyOut + count * outChannels, out + frames * outChannels, 0.0f);
  const std::uint64_t firstSlot = static_cast<std::uint64_t>(copyBegin) & slotMask;
  const std::uint64_t firstRun = std::min(count, slotMask + 1 - firstSlot);
  copyRun(firstSlot, firstRun, copyOut);
  if (firstRun < count) copyRun(std::uint64_t{0}, count - firstRun, copyOut + firstRun * outChannels);
  return {copyBegin, copyEnd};
}

}  // namespace audio
