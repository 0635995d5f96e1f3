#include "tempo/tempo_choice.h"

#include <algorithm>
#include <cmath>

namespace tempo {

namespace {

// The autocorrelation at a fractional lag; 0 beyond the kept lags.
double at(const std::vector<double>& ac, double lag) {
  const auto low = static_cast<std::size_t>(lag);
  if (low + 1 >= ac.size()) return 0.0;
  const double fraction = lag - static_cast<double>(low);
  return (1.0 - fraction) * ac[low] + fraction * ac[low + 1];
}

// Step between candidates: 0.1 % of the tempo, well inside the one decimal shown up to 240.
constexpr double kCandidateRatio = 1.001;

double priorAt(const TempoChoiceTuning& tuning, double bpm) {
  const double octaves = std::log2(bpm / tuning.priorCentreBpm) / tuning.priorOctaves;
  return std::exp(-0.5 * octaves * octaves);
}

}  // namespace

TempoChoice::TempoChoice(double frameSeconds, const TempoChoiceTuning& tuning)
    : tuning_(tuning), frameSeconds_(frameSeconds) {
  for (double bpm = tuning.lowestBpm; bpm <= tuning.highestBpm; bpm *= kCandidateRatio) {
    candidates_.push_back({bpm, 60.0 / (bpm * frameSeconds), priorAt(tuning, bpm)});
  }
}

double TempoChoice::support(const std::vector<double>& ac, double lag) const {
  return at(ac, lag) + tuning_.halfBarWeight * at(ac, 2.0 * lag) +
         tuning_.barWeight * at(ac, 4.0 * lag);
}

double TempoChoice::score(const std::vector<double>& ac, double bpm) const {
  if (ac.empty() || !(ac[0] > 0.0) || !(bpm > 0.0)) return 0.0;
  return priorAt(tuning_, bpm) *
         std::max(0.0, support(ac, 60.0 / (bpm * frameSeconds_)) / ac[0]);
}

double TempoChoice::supportShare(const std::vector<double>& ac, double bpm) const {
  if (ac.empty() || !(ac[0] > 0.0) || !(bpm > 0.0)) return 0.0;
  const double most = (1.0 + tuning_.halfBarWeight + tuning_.barWeight) * ac[0];
  return std::clamp(support(ac, 60.0 / (bpm * frameSeconds_)) / most, 0.0, 1.0);
}

double TempoChoice::choose(const std::vector<double>& ac) const {
  if (ac.empty() || !(ac[0] > 0.0)) return 0.0;
  // Scores relative to one another: the division by the energy can wait.
  double bestBpm = 0.0;
  double bestScore = 0.0;
  for (const Candidate& candidate : candidates_) {
    const double score = candidate.prior * support(ac, candidate.lag);
    if (score > bestScore) {
      bestScore = score;
      bestBpm = candidate.bpm;
    }
  }
  return bestBpm;
}

double chooseTempo(const std::vector<double>& ac, double frameSeconds,
                   const TempoChoiceTuning& tuning) {
  return TempoChoice(frameSeconds, tuning).choose(ac);
}

}  // namespace tempo
