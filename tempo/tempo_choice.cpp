#include "tempo/tempo_choice.h"

#include <algorithm>
#include <cmath>

namespace tempo {

namespace {

// The autocorrelation at a fractional lag, normalised by the energy; 0 beyond the kept lags.
double at(const std::vector<double>& ac, double lag) {
  if (lag < 0.0) return 0.0;
  const auto low = static_cast<std::size_t>(lag);
  if (low + 1 >= ac.size()) return 0.0;
  const double fraction = lag - static_cast<double>(low);
  return ((1.0 - fraction) * ac[low] + fraction * ac[low + 1]) / ac[0];
}

// Step between candidates: 0.1 % of the tempo, well inside the one decimal shown up to 240.
constexpr double kCandidateRatio = 1.001;

}  // namespace

double tempoScore(const std::vector<double>& ac, double frameSeconds, double bpm,
                  const TempoChoiceTuning& tuning) {
  if (ac.empty() || !(ac[0] > 0.0) || !(bpm > 0.0)) return 0.0;
  const double lag = 60.0 / (bpm * frameSeconds);
  const double support =
      at(ac, lag) + tuning.halfBarWeight * at(ac, 2.0 * lag) + tuning.barWeight * at(ac, 4.0 * lag);
  const double octaves = std::log2(bpm / tuning.priorCentreBpm) / tuning.priorOctaves;
  return std::exp(-0.5 * octaves * octaves) * std::max(0.0, support);
}

double chooseTempo(const std::vector<double>& ac, double frameSeconds,
                   const TempoChoiceTuning& tuning) {
  if (ac.empty() || !(ac[0] > 0.0)) return 0.0;
  double bestBpm = 0.0;
  double bestScore = 0.0;
  for (double bpm = tuning.lowestBpm; bpm <= tuning.highestBpm; bpm *= kCandidateRatio) {
    const double score = tempoScore(ac, frameSeconds, bpm, tuning);
    if (score > bestScore) {
      bestScore = score;
      bestBpm = bpm;
    }
  }
  return bestBpm;
}

}  // namespace tempo
