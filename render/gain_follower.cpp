#include "render/gain_follower.h"

#include <algorithm>
#include <cmath>

namespace render {

float gainForLoudness(std::optional<double> lufs) {
  if (!lufs) return 1.0f;
  return static_cast<float>(std::clamp(std::pow(10.0, (kTargetLufs - *lufs) / 20.0), 0.5, 4.0));
}

std::optional<double> GainFollower::lufs() const {
  if (heardMs_ <= 0.0) return std::nullopt;
  return lufs_;
}

float GainFollower::follow(float rms, double spanMs) {
  if (!(spanMs > 0.0) || !(rms >= 0.0f)) return gain_;
  blockEnergy_ += static_cast<double>(rms) * rms * spanMs;
  blockMs_ += spanMs;
  if (blockMs_ < kBlockMs) return gain_;
  const double meanSquare = blockEnergy_ / blockMs_;
  const double heardFor = blockMs_;
  blockEnergy_ = 0.0;
  blockMs_ = 0.0;
  // BS.1770's sum over two alike channels, without its K-weighting (about 0 dB through the
  // middle of the spectrum).
  const double block = meanSquare > 0.0 ? -0.691 + 10.0 * std::log10(2.0 * meanSquare) : -1e9;
  if (block < kSilentLufs) return gain_;
  heardMs_ += heardFor;
  lufs_ += (block - lufs_) * std::min(1.0, heardFor / std::min(heardMs_, kFollowMs));
  // In decibels from 1 towards the target, all the way once kEaseMs is heard.
  const double ease = std::min(1.0, heardMs_ / kEaseMs);
  gain_ = static_cast<float>(std::pow(10.0, ease * std::log10(gainForLoudness(lufs_))));
  return gain_;
}

}  // namespace render
