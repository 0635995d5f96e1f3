#include "audio/speaker_map.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstddef>

namespace audio {

namespace {

// false when no speaker is named for the channel.
bool namedPosition(AVChannel channel, SpeakerPosition* position) {
  switch (channel) {
    case AV_CHAN_FRONT_LEFT: *position = SpeakerPosition::kFrontLeft; return true;
    case AV_CHAN_FRONT_RIGHT: *position = SpeakerPosition::kFrontRight; return true;
    case AV_CHAN_FRONT_CENTER: *position = SpeakerPosition::kFrontCenter; return true;
    case AV_CHAN_LOW_FREQUENCY: *position = SpeakerPosition::kLowFrequency; return true;
    case AV_CHAN_BACK_LEFT: *position = SpeakerPosition::kRearLeft; return true;
    case AV_CHAN_BACK_RIGHT: *position = SpeakerPosition::kRearRight; return true;
    case AV_CHAN_FRONT_LEFT_OF_CENTER: *position = SpeakerPosition::kFrontLeftOfCenter; return true;
    case AV_CHAN_FRONT_RIGHT_OF_CENTER: *position = SpeakerPosition::kFrontRightOfCenter; return true;
    case AV_CHAN_BACK_CENTER: *position = SpeakerPosition::kRearCenter; return true;
    case AV_CHAN_SIDE_LEFT: *position = SpeakerPosition::kSideLeft; return true;
    case AV_CHAN_SIDE_RIGHT: *position = SpeakerPosition::kSideRight; return true;
    case AV_CHAN_TOP_CENTER: *position = SpeakerPosition::kTopCenter; return true;
    case AV_CHAN_TOP_FRONT_LEFT: *position = SpeakerPosition::kTopFrontLeft; return true;
    case AV_CHAN_TOP_FRONT_CENTER: *position = SpeakerPosition::kTopFrontCenter; return true;
    case AV_CHAN_TOP_FRONT_RIGHT: *position = SpeakerPosition::kTopFrontRight; return true;
    case AV_CHAN_TOP_BACK_LEFT: *position = SpeakerPosition::kTopRearLeft; return true;
    case AV_CHAN_TOP_BACK_CENTER: *position = SpeakerPosition::kTopRearCenter; return true;
    case AV_CHAN_TOP_BACK_RIGHT: *position = SpeakerPosition::kTopRearRight; return true;
    default: return false;
  }
}

}  // namespace

SpeakerMap speakerMapFor(const AVChannelLayout* layout, int channels) {
  SpeakerMap map;
  map.channels = std::clamp(channels, 1, kMaxSpeakerChannels);
  AVChannelLayout fallback{};
  if (!layout || layout->nb_channels != map.channels || layout->order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&fallback, map.channels);
    layout = &fallback;
  }
  int nextAux = 0;
  for (int c = 0; c < map.channels; ++c) {
    SpeakerPosition position{};
    if (!namedPosition(av_channel_layout_channel_from_index(layout, static_cast<unsigned>(c)),
                       &position)) {
      position = auxPosition(nextAux++);
    }
    map.positions[static_cast<std::size_t>(c)] = position;
  }
  if (map.channels == 1 && map.positions[0] == SpeakerPosition::kFrontCenter) {
    map.positions[0] = SpeakerPosition::kMono;
  }
  av_channel_layout_uninit(&fallback);
  return map;
}

}  // namespace audio
