#include "audio/pulse_output.h"

#include "audio/engine.h"

namespace audio {

std::unique_ptr<OutputDevice> makePulseOutput(int* error) {
  *error = kErrorDevice;
  return nullptr;
}

}  // namespace audio
