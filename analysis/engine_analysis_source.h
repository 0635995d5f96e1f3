#pragma once
// beat::AnalysisSource over one stream of an audio engine.

#include "audio/engine.h"
#include "beat/analysis_source.h"

namespace analysis {

class EngineAnalysisSource final : public beat::AnalysisSource {
 public:
  // The source owns neither the engine nor the stream; the engine outlives it. Reads the
  // stream's rate and length once, here. Any thread; each instance used by one thread. The
  // spectra are read at precision (spectrum.h).
  EngineAnalysisSource(audio::Engine& engine, audio::Handle stream,
                       audio::SpectrumPrecision precision = audio::SpectrumPrecision::kDouble);

  bool readSpectrum(beat::SpectrumFrame* frame) override;
  std::uint64_t positionFrames() override;
  std::uint64_t lengthFrames() override;
  // 0 when the stream was dead at construction (every read then fails).
  int rateHz() override { return info_.rateHz; }

  audio::Handle stream() const { return stream_; }

 private:
  audio::Engine& engine_;
  audio::Handle stream_;
  audio::SpectrumPrecision precision_;
  audio::ChannelInfo info_;
  bool infoRead_ = false;
};

}  // namespace analysis
