#include "render/gain_follower.h"

#include <algorithm>
#include <cmath>

namespace render {

float gainForLoudness(std::optional<double> lufs) {
  if (!lufs) return 1.0f;
  return static_cast<float>(std::clamp(std::pow(10.0, (kTargetLufs - *lufs) / 20.0), 0.5, 4.0));
}

std::optional<double> GainFollower::lufs() const {
  if (heardMs_ <= 0.0 || meanSquare_ <= 0.0) return std::nullopt;
  // BS.1770's sum over two alike channels, without its K-weighting (about 0 dB through the
  // middle of the spectrum).
  return -0.691 + 10.0 * std::log10(2.0 * meanSquare_);
}

float GainFollower::follow(float rms, double spanMs) {
  if (!(rms >= kSilentRms) || !(spanMs > 0.0)) return gain_;
  heardMs_ += spanMs;
  const double weight = std::min(1.0, spanMs / std::min(heardMs_, kFollowMs));
  meanSquare_ += (static_cast<double>(rms) * rms - meanSquare_) * weight;
  // In decibels from 1 towards the target, all the way once kFollowMs is heard.
  const double ease = std::min(1.0, heardMs_ / kFollowMs);
  gain_ = static_cast<float>(std::pow(10.0, ease * std::log10(gainForLoudness(lufs()))));
  return gain_;
}

}  // namespace render
