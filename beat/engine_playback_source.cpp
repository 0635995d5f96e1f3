/*
 * Forwards each read to the engine for the one stream handle held.
 */
#include "beat/engine_playback_source.h"

namespace beat {

// Failed positions and lengths are passed on unconverted, so both sentinels must be equal for
// callers' checks to work.
static_assert(kInvalidBytes == audio::kInvalidBytes);

bool EnginePlaybackSource::readSpectrum(float* frame) {
  return audio::channelGetData(stream_, frame, audio::kDataFft4096) >= 0;
}

std::uint64_t EnginePlaybackSource::positionBytes() {
  return audio::channelGetPosition(stream_, audio::kPosByte);
}

std::uint64_t EnginePlaybackSource::lengthBytes() {
  return audio::channelGetLength(stream_, audio::kPosByte);
}

double EnginePlaybackSource::bytesToSeconds(std::uint64_t positionBytes) {
  return audio::channelBytes2Seconds(stream_, positionBytes);
}

}  // namespace beat
