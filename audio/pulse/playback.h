#pragma once
// A file's playback on the sound server: a playback stream on the connection's context at the
// file's own rate and speakers, refilled from the stream's sample ring, going on silently on
// the steady clock while the server is gone and opening a new stream when it is back.

#include <memory>

#include "audio/playback.h"

namespace audio {

class PulseConnection;

// Starts playing source from its first frame on connection's default sink (PULSE_SINK names
// another); connection must outlive the playback. Returns nullptr and sets *error
// (kErrorDevice) when the server refuses the stream. Any thread but the main loop's.
std::unique_ptr<Playback> startPulsePlayback(PulseConnection& connection, const PlaybackSource& source,
                                             int* error);

}  // namespace audio
