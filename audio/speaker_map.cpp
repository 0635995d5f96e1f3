/*
 * Translates an FFmpeg channel layout into PulseAudio positions, index by index. The channel count
 * is settled first, because it decides whether the caller's layout is usable or a default replaces
 * it; mono is handled after the lookup.
 */
#include "audio/speaker_map.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstdint>

namespace audio {

namespace {

// PA_CHANNEL_POSITION_INVALID when the server has no name for the position.
pa_channel_position_t serverPosition(AVChannel channel) {
  switch (channel) {
    case AV_CHAN_FRONT_LEFT: return PA_CHANNEL_POSITION_FRONT_LEFT;
    case AV_CHAN_FRONT_RIGHT: return PA_CHANNEL_POSITION_FRONT_RIGHT;
    case AV_CHAN_FRONT_CENTER: return PA_CHANNEL_POSITION_FRONT_CENTER;
    case AV_CHAN_LOW_FREQUENCY: return PA_CHANNEL_POSITION_LFE;
    case AV_CHAN_BACK_LEFT: return PA_CHANNEL_POSITION_REAR_LEFT;
    case AV_CHAN_BACK_RIGHT: return PA_CHANNEL_POSITION_REAR_RIGHT;
    case AV_CHAN_FRONT_LEFT_OF_CENTER: return PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER;
    case AV_CHAN_FRONT_RIGHT_OF_CENTER: return PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER;
    case AV_CHAN_BACK_CENTER: return PA_CHANNEL_POSITION_REAR_CENTER;
    case AV_CHAN_SIDE_LEFT: return PA_CHANNEL_POSITION_SIDE_LEFT;
    case AV_CHAN_SIDE_RIGHT: return PA_CHANNEL_POSITION_SIDE_RIGHT;
    case AV_CHAN_TOP_CENTER: return PA_CHANNEL_POSITION_TOP_CENTER;
    case AV_CHAN_TOP_FRONT_LEFT: return PA_CHANNEL_POSITION_TOP_FRONT_LEFT;
    case AV_CHAN_TOP_FRONT_CENTER: return PA_CHANNEL_POSITION_TOP_FRONT_CENTER;
    case AV_CHAN_TOP_FRONT_RIGHT: return PA_CHANNEL_POSITION_TOP_FRONT_RIGHT;
    case AV_CHAN_TOP_BACK_LEFT: return PA_CHANNEL_POSITION_TOP_REAR_LEFT;
    case AV_CHAN_TOP_BACK_CENTER: return PA_CHANNEL_POSITION_TOP_REAR_CENTER;
    case AV_CHAN_TOP_BACK_RIGHT: return PA_CHANNEL_POSITION_TOP_REAR_RIGHT;
    default: return PA_CHANNEL_POSITION_INVALID;
  }
}

}  // namespace

pa_channel_map speakerMapFor(const AVChannelLayout* layout, int channels) {
  pa_channel_map map{};
  // Clamped before narrowing to eight bits, where 300 would wrap to 44; zero or less becomes one
  // channel.
  map.channels = static_cast<std::uint8_t>(std::clamp(channels, 1, int{PA_CHANNELS_MAX}));
  AVChannelLayout fallback{};
  // Compared with the clamped count, so a layout wider than the map is replaced too. If FFmpeg has
  // no default for a count, the lookups find no channel and every position becomes aux.
  if (!layout || layout->nb_channels != map.channels || layout->order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&fallback, map.channels);
    layout = &fallback;
  }
  int nextAux = 0;
  for (unsigned c = 0; c < map.channels; ++c) {
    pa_channel_position_t position =
        serverPosition(av_channel_layout_channel_from_index(layout, c));
    if (position == PA_CHANNEL_POSITION_INVALID) {
      // Only unnamed channels advance the counter: front left, wide left, wide right gives front
      // left, aux0, aux1.
      position = static_cast<pa_channel_position_t>(PA_CHANNEL_POSITION_AUX0 + nextAux++);
    }
    map.map[c] = position;
  }
  // The count test leaves the centre channel of a surround layout in place.
  if (map.channels == 1 && map.map[0] == PA_CHANNEL_POSITION_FRONT_CENTER) {
    map.map[0] = PA_CHANNEL_POSITION_MONO;
  }
  // Must follow the loop, since layout may point at fallback. The caller's layout is not released.
  av_channel_layout_uninit(&fallback);
  return map;
}

}  // namespace audio
