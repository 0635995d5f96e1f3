#include "tempo/tempo_estimator.h"

namespace tempo {

namespace {

// 10 ms frames: a 240 BPM beat is 25 of them, and the choice interpolates between lags.
constexpr double kFrameSeconds = 0.01;
// Four beats at the slowest candidate tempo, for the bar term.
constexpr double kLongestLagSeconds = 6.0;
constexpr double kLocalSeconds = 6.0;
// The onset stage reads a spectrum at most every 9 ms of audio: the spectra's 93 ms window
// smears an onset over many 3.3 ms passes anyway, and a third of the passes cost a third.
constexpr double kOnsetStepSeconds = 0.009;

}  // namespace

TempoEstimator::TempoEstimator(int spectrumValues)
    : onsets_(spectrumValues, kFrameSeconds),
      tempogram_(kFrameSeconds, kLongestLagSeconds, kLocalSeconds),
      choice_(kFrameSeconds) {
  frames_.reserve(64);
}

void TempoEstimator::push(const float* magnitudes, double seconds) {
  if (read_ && seconds - lastReadSeconds_ < kOnsetStepSeconds) return;
  read_ = true;
  lastReadSeconds_ = seconds;
  frames_.clear();
  onsets_.push(magnitudes, seconds, frames_);
  for (const float frame : frames_) tempogram_.push(frame);
}

double TempoEstimator::localBpm() const {
  // More than localSeconds of audio, of which all but the moving mean's lead is in the sums.
  if (static_cast<double>(tempogram_.pushedFrames()) * kFrameSeconds <= kLocalSeconds + 1e-9) return 0.0;
  return choice_.choose(tempogram_.local());
}

double TempoEstimator::wholeFileBpm() const {
  return choice_.choose(tempogram_.wholeFile());
}

double TempoEstimator::localSeconds() { return kLocalSeconds; }

}  // namespace tempo
