#include "tempo/onset_strength.h"

#include <algorithm>
#include <cmath>

namespace tempo {

namespace {

// Bands from about 30 Hz to about 16 kHz (at 44.1 kHz) at a sixth of an octave, narrower
// than one bin only where bins are that coarse, at the bottom: there a band is a bin.
constexpr double kLowestBinAt2048 = 3.0;
constexpr double kHighestBinAt2048 = 1500.0;
constexpr double kBandsPerOctave = 6.0;
// log(1 + kCompression x mean magnitude): a full-scale sine has magnitude about 0.5, the
// quietest sounds worth hearing in a 16-bit file about 1e-4.
constexpr float kCompression = 1000.0f;
// The high bands are those from 3 kHz up (at 44.1 kHz; the first starts at 3.3 kHz): above a
// kick's and most of a voice's energy, where hats and cymbals sound.
constexpr double kHighBinAt2048 = 278.6;

}  // namespace

OnsetStrength::OnsetStrength(int spectrumValues, double frameSeconds)
    : frameSeconds_(frameSeconds) {
  const double scale = spectrumValues / 2048.0;
  const double low = kLowestBinAt2048 * scale;
  const double high = std::min(kHighestBinAt2048 * scale, spectrumValues - 1.0);
  int start = static_cast<int>(low);
  bandStarts_.push_back(start);
  for (double edge = low * std::exp2(1.0 / kBandsPerOctave); edge <= high;
       edge *= std::exp2(1.0 / kBandsPerOctave)) {
    const int next = static_cast<int>(std::lround(edge));
    if (next <= start) continue;
    bandStarts_.push_back(next);
    start = next;
  }
  for (std::size_t b = 0; b + 1 < bandStarts_.size(); ++b) {
    bandWeights_.push_back(1.0f / static_cast<float>(bandStarts_[b + 1] - bandStarts_[b]));
  }
  while (firstHighBand_ < bandWeights_.size() &&
         bandStarts_[firstHighBand_] < kHighBinAt2048 * scale) {
    ++firstHighBand_;
  }
  previous_.assign(bandWeights_.size(), 0.0f);
  current_.assign(bandWeights_.size(), 0.0f);
}

void OnsetStrength::push(const float* magnitudes, double endSeconds, std::vector<float>& frames) {
  pushInto(magnitudes, endSeconds, frames, nullptr);
}

void OnsetStrength::push(const float* magnitudes, double endSeconds, std::vector<float>& frames,
                         std::vector<float>& highFrames) {
  pushInto(magnitudes, endSeconds, frames, &highFrames);
}

void OnsetStrength::pushInto(const float* magnitudes, double endSeconds, std::vector<float>& frames,
                             std::vector<float>* highFrames) {
  const std::size_t bands = bandWeights_.size();
  for (std::size_t b = 0; b < bands; ++b) {
    float sum = 0.0f;
    for (int k = bandStarts_[b]; k < bandStarts_[b + 1]; ++k) sum += magnitudes[k];
    current_[b] = std::log1p(kCompression * sum * bandWeights_[b]);
  }
  if (!started_) {
    // Nothing is known to have risen before the first spectrum: the frames up to it are 0.
    started_ = true;
    previous_.swap(current_);
    lastSeconds_ = std::max(0.0, endSeconds);
    for (; static_cast<double>(openFrame_ + 1) * frameSeconds_ <= lastSeconds_; ++openFrame_) {
      frames.push_back(0.0f);
      if (highFrames != nullptr) highFrames->push_back(0.0f);
    }
    return;
  }
  // The whole flux summed in band order as ever, so that its frames stay as they were.
  float flux = 0.0f;
  float highFlux = 0.0f;
  for (std::size_t b = 0; b < bands; ++b) {
    const float rise = std::max(0.0f, current_[b] - previous_[b]);
    flux += rise;
    if (b >= firstHighBand_) highFlux += rise;
  }
  previous_.swap(current_);

  // Spread flux evenly over (lastSeconds_, endSeconds], closing every frame it covers.
  const double span = endSeconds - lastSeconds_;
  if (span <= 0.0) {
    frameFill_ += flux;
    highFill_ += highFlux;
    return;
  }
  const double density = flux / span;
  const double highDensity = highFlux / span;
  double from = lastSeconds_;
  while (true) {
    const double frameEnd = static_cast<double>(openFrame_ + 1) * frameSeconds_;
    if (frameEnd > endSeconds) break;
    frameFill_ += density * std::max(0.0, frameEnd - from);
    highFill_ += highDensity * std::max(0.0, frameEnd - from);
    frames.push_back(static_cast<float>(frameFill_));
    if (highFrames != nullptr) highFrames->push_back(static_cast<float>(highFill_));
    frameFill_ = 0.0;
    highFill_ = 0.0;
    from = frameEnd;
    ++openFrame_;
  }
  frameFill_ += density * std::max(0.0, endSeconds - from);
  highFill_ += highDensity * std::max(0.0, endSeconds - from);
  lastSeconds_ = endSeconds;
}

}  // namespace tempo
