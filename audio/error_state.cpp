#include "audio/error_state.h"

#include "audio/engine.h"

namespace audio {

namespace {
// The calling thread's, shared by every engine in the process as the engine's calls define it
// ("the calling thread's last call"). A plain int: no destructor, so it is safe to touch up to
// the process's last instruction.
thread_local int lastErrorCodeOfThread = kOk;
}  // namespace

void setError(int code) { lastErrorCodeOfThread = code; }

int lastErrorCode() { return lastErrorCodeOfThread; }

const char* errorText(int code) {
  switch (code) {
    case kOk: return "no error";
    case kErrorNotStarted: return "the engine has not been started";
    case kErrorAlreadyStarted: return "the engine is already running";
    case kErrorDevice: return "no such output device, or no sound server to play on";
    case kErrorFileOpen: return "the file is missing, unreadable or not a regular file";
    case kErrorFileFormat: return "the file is not decodable audio";
    case kErrorHandle: return "the handle names no live stream";
    case kErrorBadArgument: return "a bad argument: null buffer, unknown mode or flag, bad value";
    case kErrorMemory: return "out of memory";
    case kErrorUnknown: return "an unexpected failure";
    case kErrorSourceName: return "the sound server has no sink or source of that name";
    case kErrorNotAvailable: return "not available for this stream (a capture cannot pause or seek)";
    default: return "not an engine error code";
  }
}

}  // namespace audio
