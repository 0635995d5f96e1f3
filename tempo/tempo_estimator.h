#pragma once
// The tempo of a file, from its spectra: onset strength, tempogram, choice. The offline tool's
// estimator; the live picture keeps its own detector.
//
// The tempogram leaves the beat's level open where a pattern repeats every two beats (a kick and
// a snare, chords on one and three): it then weighs a beat and its half alike. The fastest
// regular pulse of the high bands (hats, cymbals) settles it for the whole file's tempo: a beat
// holds one to six or so of those pulses, rarely eight, and hardly ever fewer than one.
//
// Spectra are pushed in as they are heard. The tempo stages hold a fixed amount of state; the
// onset signal is kept as well (4 bytes per 10 ms, 1.4 MB an hour), for the beat grid.
// One object per file.

#include <cstdint>
#include <vector>

#include "tempo/onset_strength.h"
#include "tempo/tempo_choice.h"
#include "tempo/tempogram.h"

namespace tempo {

// Below this confidence a file has no steady beat: the tool gives no tempo for it. Set with
// a margin over noise, tones and speech, refusing few files of a known tempo.
inline constexpr double kSteadyBeatConfidence = 0.12;

// The beat's level from the high bands' pulse (see wholeFileBpm): 2^2.75 and 2^-0.25, set on
// the two generators of the accuracy bench, the real recordings held out.
inline constexpr double kMostHighPulsesPerBeat = 6.727;
inline constexpr double kFewestHighPulsesPerBeat = 0.8409;

// What the confidence is made of, each 0..1 (tests and tuning tools).
struct Steadiness {
  // How much of the whole file's onset signal repeats at the beat, half bar and bar periods
  // (TempoChoice::supportShare).
  double dominance = 0.0;
  // The share of the local tempo readings (one a second) within 4 % of the tempogram's choice
  // for the whole file (tempogramBpm); 1 in a file too short for two readings.
  double holding = 0.0;
  // The same share of the local autocorrelation at that tempo, averaged over the readings.
  double localDominance = 0.0;
  // 1 less the best score of a tempo x2, x1/2, x3/2, x2/3, x3 or x1/3 of the chosen over the
  // chosen's: 0 when the music leaves the beat's level open.
  double levelMargin = 0.0;
  // The onset signal's energy per frame, after its slow part is taken off.
  double energy = 0.0;
  // Beats of the whole file's tempo in the audio correlated so far.
  double beats = 0.0;
  int readings = 0;
};

// Where the beats fall, for a steady file: beat k at firstBeatSeconds + k x periodSeconds.
struct BeatGrid {
  double firstBeatSeconds = 0.0;
  double periodSeconds = 0.0;  // 0: no grid
};

class TempoEstimator {
 public:
  // spectrumValues magnitudes per pushed spectrum (see OnsetStrength).
  explicit TempoEstimator(int spectrumValues);

  // Takes the spectrum heard at audio time seconds (>= the previous one's); one less than 9 ms
  // after the last one read is skipped. Calling thread only; cost: the onset stage per
  // spectrum read, the tempogram per 10 ms of audio, a local choice per second of audio.
  void push(const float* magnitudes, double seconds);

  // Of spectra every passNanoseconds (> 0) from the first on, push reads the first and then
  // every passesPerSpectrum-th: the others need not be computed.
  static std::uint64_t passesPerSpectrum(std::int64_t passNanoseconds);

  // The tempo of the last localSeconds() or so, in beats per minute; 0 until more than that
  // much audio has been pushed, and in silence. Cost: one choice (see chooseTempo).
  double localBpm() const;
  // The tempo of everything pushed so far; 0 in silence or before the first beats. The
  // tempogram's choice, doubled when that beat holds more than kMostHighPulsesPerBeat of the
  // high bands' pulses and halved when the pulse is longer than 1 / kFewestHighPulsesPerBeat
  // beats (within 40-240 BPM); the local tempo and the confidence read the tempogram alone.
  double wholeFileBpm() const;
  // The tempogram's own choice for the whole file, before the high bands' pulse has its say.
  double tempogramBpm() const;
  // The period of the high bands' fastest regular pulse, in seconds: the first peak of their
  // autocorrelation above a floor, from 50 ms on; 0 when they have none up to 0.8 s.
  double highPulseSeconds() const;

  // How strongly one beat dominates the file and holds through it, 0..1: about 1 for a click
  // track, near 0 for noise, a held tone or speech. 0 when wholeFileBpm() is 0. Cost: a choice.
  double confidence() const;
  Steadiness steadiness() const;
  // confidence() >= kSteadyBeatConfidence.
  bool steady() const { return confidence() >= kSteadyBeatConfidence; }

  // The beat grid of the whole file at its tempo, the period refined on the onsets; no grid
  // (period 0) when the file is not steady. Cost: a few passes over the kept onset signal.
  BeatGrid beatGrid() const;

  // The stages' state, for tools that weigh other choices on the same tempogram.
  const Tempogram& tempogram() const { return tempogram_; }

  // The time constant of the local tempo, and the audio it needs before it answers.
  static double localSeconds();

 private:
  void takeReading();

  OnsetStrength onsets_;
  Tempogram tempogram_;
  Tempogram highTempogram_;  // the high bands' onsets, up to the longest pulse
  TempoChoice choice_;
  std::vector<float> frames_;
  std::vector<float> highFrames_;
  std::vector<float> onsetFrames_;   // every onset frame so far
  std::vector<int> readingBins_;     // local readings by tempo, in 1 % steps from the lowest
  std::vector<double> localShape_;   // the readings' local autocorrelations over their energy, summed
  int readings_ = 0;
  bool read_ = false;
  double lastReadSeconds_ = 0.0;
};

}  // namespace tempo
