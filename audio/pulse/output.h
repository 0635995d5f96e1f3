#pragma once
// The sound server's default sink, through libpulse's asynchronous API and threaded main loop.

#include <memory>

#include "audio/playback.h"

namespace audio {

// Connects to the sound server (never spawning one, within the connect timeout) for Engine::init
// to play on its default sink (PULSE_SINK names another). Returns nullptr when no server
// answers. Any thread; blocks for the connection.
std::unique_ptr<OutputDevice> makePulseOutput();

}  // namespace audio
