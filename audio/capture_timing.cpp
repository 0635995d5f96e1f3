#include "audio/capture_timing.h"

#include <algorithm>

namespace audio {

std::uint64_t heardDelayFrames(std::uint64_t latencyUs, int rateHz) {
  const std::uint64_t us = std::min(latencyUs, kMaxHeardDelayUs);
  const auto rate = static_cast<std::uint64_t>(rateHz);
  return (us * rate + 500'000) / 1'000'000;
}

std::uint64_t silenceFramesOwed(std::int64_t nowNs, std::int64_t sinceNs, int rateHz) {
  const std::int64_t quietNs = nowNs - sinceNs;
  if (quietNs < kSilenceAfterNs) return 0;
  return static_cast<std::uint64_t>(static_cast<__int128>(quietNs) * rateHz / 1'000'000'000);
}

}  // namespace audio
