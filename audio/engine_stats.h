#pragma once
// What the decoder of a stream has done, for tests that check the length against real decoding.

#include <cstdint>

#include "audio/engine.h"

namespace audio {

struct DecodeStats {
  std::uint64_t decodedFrames = 0;  // frames the decoder produced, before clipping to the length
  bool done = false;                // the decoder has reached the end of the file
};

// Engine::channelGetDecodeStats fills it for a live stream.

}  // namespace audio
