#pragma once
// The sound server's default sink, through libpulse's asynchronous API and threaded main loop.

#include <memory>

#include "audio/playback.h"

namespace audio {

// Connects to the sound server (never spawning one, with a time limit). Returns nullptr and sets
// *error to kErrorDevice when there is no server to play on.
std::unique_ptr<OutputDevice> makePulseOutput(int* error);

}  // namespace audio
