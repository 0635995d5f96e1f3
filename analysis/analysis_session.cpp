#include "analysis/analysis_session.h"

#include <utility>

namespace analysis {

AnalysisSession::AnalysisSession(beat::AnalysisSource& source, Sleeper sleeper)
    : AnalysisSession(source, std::move(sleeper), tempoList) {}

AnalysisSession::AnalysisSession(beat::AnalysisSource& source, Sleeper sleeper,
                                 beat::TempoValues& tempoValues)
    : source_(source),
      sleeper_(std::move(sleeper)),
      positionFrames_(static_cast<std::int64_t>(source.positionFrames())),
      lengthFrames_(static_cast<std::int64_t>(source.lengthFrames())),
      tempoValues_(tempoValues) {
  detector_.emplace(source, tempoValues, bandBeatFlags);
}

void AnalysisSession::restart() {
  positionFrames_ = static_cast<std::int64_t>(source_.positionFrames());
  lengthFrames_ = static_cast<std::int64_t>(source_.lengthFrames());
  trackEnded.store(false, std::memory_order_relaxed);
  if (&tempoValues_ == &tempoList) tempoList = beat::TempoList{};
  bandBeatFlags = beat::BandBeatFlags{};
  detector_.emplace(source_, tempoValues_, bandBeatFlags);
  currentBpm.store(0, std::memory_order_relaxed);
}

unsigned AnalysisSession::detectTempo() {
  const unsigned bpm = detector_->process();
  currentBpm.store(static_cast<int>(bpm), std::memory_order_relaxed);
  return bpm;
}

unsigned AnalysisSession::detectTempo(const beat::SpectrumFrame& frame) {
  const unsigned bpm = detector_->process(&frame);
  currentBpm.store(static_cast<int>(bpm), std::memory_order_relaxed);
  return bpm;
}

void AnalysisSession::runPass() {
  if (restartRequested_.exchange(false, std::memory_order_acq_rel)) restart();
  // Full 64-bit values, so a track of more than 2^31 frames is not taken as ended at once.
  if (positionFrames_ > lengthFrames_ - 1) {
    trackEnded.store(true, std::memory_order_relaxed);
  }

  if (paused_.load(std::memory_order_acquire)) {
    if (sleeper_) sleeper_(kPausedPassSleep);
    return;
  }

  if (sleeper_) sleeper_(kPassSleep);

  // A failed read is silence to the detector and leaves the previous pass's spectrum and
  // position for the display and the end test.
  const bool read = source_.readSpectrum(&fftBuffer_);
  const unsigned bpm = detector_->process(read ? &fftBuffer_ : nullptr);
  currentBpm.store(static_cast<int>(bpm), std::memory_order_relaxed);
  if (read) positionFrames_ = static_cast<std::int64_t>(fftBuffer_.positionFrames);

  smoothSpectrum(fftBuffer_.magnitudes.data(), smoothingBuffer_.data());
  // Only after the whole smoothing, so a frame sees each value of one pass or the previous.
  for (int j = 0; j < kSmoothedValues; ++j) {
    displaySpectrum[j].store(smoothingBuffer_[j], std::memory_order_relaxed);
  }
}

}  // namespace analysis
