#include "audio/pulse/channel_map.h"

#include <algorithm>
#include <cstdint>

namespace audio {

static_assert(kMaxSpeakerChannels <= PA_CHANNELS_MAX);
static_assert(PA_CHANNEL_POSITION_AUX0 + kMaxSpeakerChannels - 1 <= PA_CHANNEL_POSITION_AUX31);

namespace {

pa_channel_position_t serverPosition(SpeakerPosition position) {
  switch (position) {
    case SpeakerPosition::kMono: return PA_CHANNEL_POSITION_MONO;
    case SpeakerPosition::kFrontLeft: return PA_CHANNEL_POSITION_FRONT_LEFT;
    case SpeakerPosition::kFrontRight: return PA_CHANNEL_POSITION_FRONT_RIGHT;
    case SpeakerPosition::kFrontCenter: return PA_CHANNEL_POSITION_FRONT_CENTER;
    case SpeakerPosition::kLowFrequency: return PA_CHANNEL_POSITION_LFE;
    case SpeakerPosition::kRearLeft: return PA_CHANNEL_POSITION_REAR_LEFT;
    case SpeakerPosition::kRearRight: return PA_CHANNEL_POSITION_REAR_RIGHT;
    case SpeakerPosition::kFrontLeftOfCenter: return PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER;
    case SpeakerPosition::kFrontRightOfCenter: return PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER;
    case SpeakerPosition::kRearCenter: return PA_CHANNEL_POSITION_REAR_CENTER;
    case SpeakerPosition::kSideLeft: return PA_CHANNEL_POSITION_SIDE_LEFT;
    case SpeakerPosition::kSideRight: return PA_CHANNEL_POSITION_SIDE_RIGHT;
    case SpeakerPosition::kTopCenter: return PA_CHANNEL_POSITION_TOP_CENTER;
    case SpeakerPosition::kTopFrontLeft: return PA_CHANNEL_POSITION_TOP_FRONT_LEFT;
    case SpeakerPosition::kTopFrontCenter: return PA_CHANNEL_POSITION_TOP_FRONT_CENTER;
    case SpeakerPosition::kTopFrontRight: return PA_CHANNEL_POSITION_TOP_FRONT_RIGHT;
    case SpeakerPosition::kTopRearLeft: return PA_CHANNEL_POSITION_TOP_REAR_LEFT;
    case SpeakerPosition::kTopRearCenter: return PA_CHANNEL_POSITION_TOP_REAR_CENTER;
    case SpeakerPosition::kTopRearRight: return PA_CHANNEL_POSITION_TOP_REAR_RIGHT;
    default: break;
  }
  const int aux = static_cast<int>(position) - static_cast<int>(SpeakerPosition::kAux0);
  return static_cast<pa_channel_position_t>(PA_CHANNEL_POSITION_AUX0 + aux);
}

}  // namespace

pa_channel_map toServerChannelMap(const SpeakerMap& speakers) {
  pa_channel_map map{};
  map.channels = static_cast<std::uint8_t>(std::clamp(speakers.channels, 1, kMaxSpeakerChannels));
  for (unsigned c = 0; c < map.channels; ++c) map.map[c] = serverPosition(speakers.positions[c]);
  return map;
}

}  // namespace audio
