#pragma once
// A capture on the sound server: a record stream on the connection's context, moving with the
// default sink and coming back with the server.

#include <memory>
#include <string>
#include <vector>

#include "audio/capture.h"
#include "audio/engine.h"

namespace audio {

class PulseConnection;

// Starts capturing sourceName (recordStart in engine.h) on connection, which must outlive the
// capture. Returns nullptr and sets *error (kErrorDevice, kErrorSourceName) on failure. Any
// thread but the main loop's.
std::unique_ptr<Capture> startPulseCapture(PulseConnection& connection,
                                           const std::string& sourceName, int* error);

// The server's sources as recordStart names them. Returns false and sets *error (kErrorDevice)
// when the server does not answer within the connect timeout. Any thread but the main loop's.
bool listPulseSources(PulseConnection& connection, std::vector<SourceInfo>* sources, int* error);

}  // namespace audio
