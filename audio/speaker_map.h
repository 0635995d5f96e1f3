#pragma once
// Which speaker each of a file's channels belongs on: the file's channel layout, as FFmpeg
// reports it, in speaker positions of our own (a sound server's adapter converts them to its
// own). Pure; any thread.

#include <array>
#include <cstddef>
#include <cstdint>

struct AVChannelLayout;

namespace audio {

// Positions a sound server can name. kAux0 + n (n < kMaxSpeakerChannels) is the n-th channel
// that belongs on no named speaker.
enum class SpeakerPosition : std::uint8_t {
  kMono,  // one channel heard on every speaker
  kFrontLeft,
  kFrontRight,
  kFrontCenter,
  kLowFrequency,
  kRearLeft,
  kRearRight,
  kFrontLeftOfCenter,
  kFrontRightOfCenter,
  kRearCenter,
  kSideLeft,
  kSideRight,
  kTopCenter,
  kTopFrontLeft,
  kTopFrontCenter,
  kTopFrontRight,
  kTopRearLeft,
  kTopRearCenter,
  kTopRearRight,
  kAux0,
};

// As many channels as a stream may have (the engine's kMaxChannels).
constexpr int kMaxSpeakerChannels = 32;

// kAux0 + index, index in 0..kMaxSpeakerChannels-1.
constexpr SpeakerPosition auxPosition(int index) {
  return static_cast<SpeakerPosition>(static_cast<int>(SpeakerPosition::kAux0) + index);
}

struct SpeakerMap {
  int channels = 0;  // 1..kMaxSpeakerChannels; positions past it are unused
  std::array<SpeakerPosition, kMaxSpeakerChannels> positions{};
};

// One position per channel, in the file's own channel order (the order its samples are
// interleaved in), for `channels` channels (1..kMaxSpeakerChannels; more are cut to that).
//  - layout nullptr, in no given order, or with a count other than `channels`: FFmpeg's
//    default layout for `channels` stands in.
//  - A lone front-centre channel (FFmpeg's mono) is mono, heard on every speaker.
//  - A channel with no named position (wide, surround-direct, second LFE, bottom, top-side,
//    stereo-downmix, ambisonic, unknown) becomes an aux channel, aux0 first in channel order,
//    so it never plays on a speaker it was not meant for.
SpeakerMap speakerMapFor(const AVChannelLayout* layout, int channels);

// Whether two sources can share one server stream, the second's samples right after the
// first's: the same rate and the same speaker for every channel.
constexpr bool sameStreamFormat(int rateHz, const SpeakerMap& speakers, int otherRateHz,
                                const SpeakerMap& otherSpeakers) {
  if (rateHz != otherRateHz || speakers.channels != otherSpeakers.channels) return false;
  for (int c = 0; c < speakers.channels && c < kMaxSpeakerChannels; ++c) {
    if (speakers.positions[static_cast<std::size_t>(c)] !=
        otherSpeakers.positions[static_cast<std::size_t>(c)]) {
      return false;
    }
  }
  return true;
}

}  // namespace audio
