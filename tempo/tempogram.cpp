#include "tempo/tempogram.h"

#include <algorithm>
#include <cmath>

namespace tempo {

namespace {
// Periods up to 1.5 s matter (40 BPM); a 3 s mean leaves them and removes slower swells.
constexpr double kMeanSeconds = 3.0;
}  // namespace

Tempogram::Tempogram(double frameSeconds, double maxLagSeconds, double localSeconds)
    : frameSeconds_(frameSeconds),
      halfMean_(std::max(1, static_cast<int>(std::lround(kMeanSeconds / frameSeconds / 2.0)))),
      raw_(static_cast<std::size_t>(2 * halfMean_ + 1), 0.0f),
      localDecay_(localSeconds > 0.0 ? std::exp(-frameSeconds / localSeconds) : 0.0),
      keepLocal_(localSeconds > 0.0) {
  const auto lags = static_cast<std::size_t>(std::max(1.0, std::floor(maxLagSeconds / frameSeconds)));
  past_.assign(lags + 1, 0.0f);
  whole_.assign(lags + 1, 0.0);
  local_.assign(lags + 1, 0.0);
}

void Tempogram::push(float onset) {
  const std::size_t span = raw_.size();
  float& slot = raw_[pushed_ % span];
  rawSum_ += static_cast<double>(onset) - static_cast<double>(slot);
  slot = onset;
  ++pushed_;
  const auto half = static_cast<std::uint64_t>(halfMean_);
  if (pushed_ <= half) return;
  // The window's centre less the window's mean; at the start the window holds what there is.
  // The running sum is rebuilt now and then so that rounding cannot build up over hours.
  if (pushed_ % (span * 64) == 0) {
    rawSum_ = 0.0;
    for (const float value : raw_) rawSum_ += value;
  }
  const float centre = raw_[(pushed_ - 1 - half) % span];
  const auto held = static_cast<double>(std::min<std::uint64_t>(pushed_, span));
  correlate(centre - static_cast<float>(rawSum_ / held));
}

void Tempogram::correlate(float value) {
  const std::size_t size = past_.size();
  const std::size_t now = correlated_ % size;
  past_[now] = value;
  ++correlated_;
  const std::size_t lags = std::min<std::uint64_t>(size, correlated_);
  const double x = value;
  // Lag l reads past_[now - l], wrapping once: two plain runs instead of a modulo per lag.
  const std::size_t direct = std::min(lags, now + 1);
  if (!keepLocal_) {
    for (std::size_t lag = 0; lag < direct; ++lag) whole_[lag] += x * past_[now - lag];
    for (std::size_t lag = direct; lag < lags; ++lag) whole_[lag] += x * past_[now + size - lag];
    return;
  }
  for (std::size_t lag = 0; lag < direct; ++lag) {
    const double product = x * past_[now - lag];
    whole_[lag] += product;
    local_[lag] = local_[lag] * localDecay_ + product;
  }
  for (std::size_t lag = direct; lag < lags; ++lag) {
    const double product = x * past_[now + size - lag];
    whole_[lag] += product;
    local_[lag] = local_[lag] * localDecay_ + product;
  }
  for (std::size_t lag = lags; lag < size; ++lag) local_[lag] *= localDecay_;
}

}  // namespace tempo
