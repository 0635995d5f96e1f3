#pragma once
// Which speaker each of a file's channels belongs on: the file's channel layout, as FFmpeg
// reports it, in the sound server's channel positions. Pure; any thread.

#include <pulse/channelmap.h>

struct AVChannelLayout;

namespace audio {

// One position per channel, in the file's own channel order (the order its samples are
// interleaved in), for `channels` channels (1..PA_CHANNELS_MAX; more are cut to that).
//  - layout nullptr, in no given order, or with a count other than `channels`: FFmpeg's
//    default layout for `channels` stands in.
//  - A lone front-centre channel (FFmpeg's mono) is the server's mono, heard on every speaker.
//  - A channel the server has no position for (wide, surround-direct, second LFE, bottom,
//    top-side, stereo-downmix, ambisonic, unknown) becomes an aux channel, aux0 first in
//    channel order, so it never plays on a speaker it was not meant for.
pa_channel_map speakerMapFor(const AVChannelLayout* layout, int channels);

}  // namespace audio
