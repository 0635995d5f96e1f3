#include "analysis/engine_analysis_source.h"

#include "audio/spectrum.h"

namespace analysis {

static_assert(beat::kInvalidFrames == audio::kInvalidFrames);
static_assert(beat::kSpectrumValues == audio::kSpectrumBins);

EngineAnalysisSource::EngineAnalysisSource(audio::Engine& engine, audio::Handle stream,
                                           audio::SpectrumPrecision precision)
    : engine_(engine), stream_(stream), precision_(precision),
      infoRead_(engine.channelGetInfo(stream, &info_)) {}

bool EngineAnalysisSource::readSpectrum(beat::SpectrumFrame* frame) {
  std::uint64_t position = 0;
  if (!engine_.channelGetSpectrum(stream_, frame->magnitudes.data(), &position, precision_)) return false;
  frame->positionFrames = position;
  return true;
}

std::uint64_t EngineAnalysisSource::positionFrames() {
  return engine_.channelGetPositionFrames(stream_);
}

std::uint64_t EngineAnalysisSource::lengthFrames() {
  return infoRead_ ? info_.lengthFrames : beat::kInvalidFrames;
}

}  // namespace analysis
