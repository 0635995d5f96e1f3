/*
 * Ties a detector to one engine stream; ownedSource_ is declared before source_, so get() already
 * returns the wrapper.
 */
#include "beat/beat_detector.h"
#include "beat/engine_playback_source.h"

namespace beat {

BeatDetector::BeatDetector(audio::Handle analysedStream)
    : stream(analysedStream),
      ownedSource_(std::make_unique<EnginePlaybackSource>(analysedStream)),
      source_(ownedSource_.get()),
      tempoList_(&tempoList),
      flags_(&bandBeatFlags) {
  initialise();
}

}  // namespace beat
