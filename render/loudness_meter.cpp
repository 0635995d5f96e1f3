/*
 * Turns the first channel's RMS into pixels: a level of 0.25 gives 25.
 */
#include "render/loudness_meter.h"

namespace render {

float measureLoudness(LoudnessMeter& meter, LevelReader readLevel, audio::Handle handle) {
  readLevel(handle, meter.levelBuffer.data(), 0.05f, audio::kLevelRms);
  return meter.levelBuffer[0] * 100;
}

}  // namespace render
