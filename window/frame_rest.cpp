#include "window/frame_rest.h"

namespace window {

void FrameRest::heard(int timeMs, float loudnessLevel) {
  if (!heardAny_ || loudnessLevel >= kSoundLevel) lastSoundMs_ = timeMs;
  heardAny_ = true;
  lastReadingMs_ = timeMs;
}

void FrameRest::drawn(int timeMs) { lastFrameMs_ = timeMs; }

bool FrameRest::resting() const {
  return heardAny_ && lastReadingMs_ - lastSoundMs_ >= kQuietMsBeforeRest;
}

bool FrameRest::frameDue(int timeMs) const { return timeMs - lastFrameMs_ >= kRestFramePeriodMs; }

}  // namespace window
