#pragma once
// The tempo of a file, from its spectra: onset strength, tempogram, choice. The offline tool's
// estimator; the live picture keeps its own detector.
//
// Spectra are pushed in as they are heard; the estimator holds a fixed amount of state, so a
// file of any length costs the same memory. One object per file.

#include <vector>

#include "tempo/onset_strength.h"
#include "tempo/tempo_choice.h"
#include "tempo/tempogram.h"

namespace tempo {

class TempoEstimator {
 public:
  // spectrumValues magnitudes per pushed spectrum (see OnsetStrength).
  explicit TempoEstimator(int spectrumValues);

  // Takes the spectrum heard at audio time seconds (>= the previous one's); one less than 9 ms
  // after the last one read is skipped. Calling thread only; cost: the onset stage per
  // spectrum read, the tempogram per 10 ms of audio.
  void push(const float* magnitudes, double seconds);

  // The tempo of the last localSeconds() or so, in beats per minute; 0 until more than that
  // much audio has been pushed, and in silence. Cost: one choice (see chooseTempo).
  double localBpm() const;
  // The tempo of everything pushed so far; 0 in silence or before the first beats.
  double wholeFileBpm() const;

  // The stages' state, for tools that weigh other choices on the same tempogram.
  const Tempogram& tempogram() const { return tempogram_; }

  // The time constant of the local tempo, and the audio it needs before it answers.
  static double localSeconds();

 private:
  OnsetStrength onsets_;
  Tempogram tempogram_;
  TempoChoice choice_;
  std::vector<float> frames_;
  bool read_ = false;
  double lastReadSeconds_ = 0.0;
};

}  // namespace tempo
