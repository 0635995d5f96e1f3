#pragma once
// The choice of one tempo from a tempogram.
//
// Every candidate beat period is scored by the tempogram at that period and at the half-bar
// and bar periods (two and four beats), so that a beat whose bars do not line up with the
// music loses to one whose bars do; a syncopated pattern whose strongest repetition is three
// sixteenths apart reads at its beat, not at x4/3 or x2/3. A log-Gaussian prior over the
// tempo settles what the music leaves open between a beat and its double.

#include <vector>

namespace tempo {

struct TempoChoiceTuning {
  double lowestBpm = 40.0;   // candidates from here ...
  double highestBpm = 240.0;  // ... to here
  double priorCentreBpm = 130.0;
  double priorOctaves = 1.4;  // standard deviation of the prior, in octaves
  double halfBarWeight = 0.25;
  double barWeight = 1.0;
};

// The tempo in beats per minute whose score is highest, within the tuning's range; 0 when the
// tempogram holds no energy (silence, or no frame yet). autocorrelation: by lag in frames of
// frameSeconds. Any thread; cost: a few thousand candidates, each a handful of reads.
double chooseTempo(const std::vector<double>& autocorrelation, double frameSeconds,
                   const TempoChoiceTuning& tuning = {});

// The score chooseTempo maximises, for one candidate (tests and tuning tools).
double tempoScore(const std::vector<double>& autocorrelation, double frameSeconds, double bpm,
                  const TempoChoiceTuning& tuning = {});

}  // namespace tempo
