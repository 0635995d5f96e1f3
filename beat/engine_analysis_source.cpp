#include "beat/engine_analysis_source.h"

namespace beat {

static_assert(kInvalidBytes == audio::kInvalidBytes);

bool EngineAnalysisSource::readSpectrum(float* frame) {
  return engine_.channelGetData(stream_, frame, audio::kDataFft4096) >= 0;
}

std::uint64_t EngineAnalysisSource::positionBytes() {
  return engine_.channelGetPosition(stream_, audio::kPosByte);
}

std::uint64_t EngineAnalysisSource::lengthBytes() {
  return engine_.channelGetLength(stream_, audio::kPosByte);
}

double EngineAnalysisSource::bytesToSeconds(std::uint64_t positionBytes) {
  return engine_.channelBytes2Seconds(stream_, positionBytes);
}

}  // namespace beat
