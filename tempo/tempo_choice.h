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
  double priorCentreBpm = 140.0;
  double priorOctaves = 1.4;  // standard deviation of the prior, in octaves
  double halfBarWeight = 0.25;
  double barWeight = 1.0;
};

// The candidates of one tuning at one frame length, laid out once, so that a choice costs a
// few reads per candidate and no transcendental function (the tool chooses every 100 ms).
class TempoChoice {
 public:
  // frameSeconds > 0: the tempogram's lag unit.
  explicit TempoChoice(double frameSeconds, const TempoChoiceTuning& tuning = {});

  // The tempo in beats per minute whose score is highest, within the tuning's range; 0 when
  // the tempogram holds no energy (silence, or no frame yet). autocorrelation: by lag in
  // frames. Any thread; cost: some 1800 candidates of a handful of reads each.
  double choose(const std::vector<double>& autocorrelation) const;

  // The score choose maximises, for one candidate (tests and tuning tools).
  double score(const std::vector<double>& autocorrelation, double bpm) const;

  // The support of bpm (the autocorrelation at one beat, half a bar and a bar, weighted as the
  // choice weighs them) over the most it can be (the energy at lag 0 at each), clamped to
  // 0..1: how much of the onset signal repeats at the beat's periods. 0 without energy.
  double supportShare(const std::vector<double>& autocorrelation, double bpm) const;

 private:
  struct Candidate {
    double bpm;
    double lag;    // beat period in frames
    double prior;  // the prior's weight at bpm
  };
  double support(const std::vector<double>& autocorrelation, double lag) const;

  TempoChoiceTuning tuning_;
  double frameSeconds_;
  std::vector<Candidate> candidates_;
};

// TempoChoice(frameSeconds, tuning).choose(autocorrelation), for a single choice.
double chooseTempo(const std::vector<double>& autocorrelation, double frameSeconds,
                   const TempoChoiceTuning& tuning = {});

}  // namespace tempo
