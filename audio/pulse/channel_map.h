#pragma once
// Our speaker positions in libpulse's terms. Pure; any thread.

#include <pulse/channelmap.h>

#include "audio/speaker_map.h"

namespace audio {

// The same positions, channel for channel, as a libpulse channel map (valid for 1..32
// channels: PA_CHANNELS_MAX is as many as a stream may have).
pa_channel_map toServerChannelMap(const SpeakerMap& speakers);

}  // namespace audio
