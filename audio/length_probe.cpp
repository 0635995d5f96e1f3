#include "audio/length_probe.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavcodec/vorbis_parser.h>
#include <libavutil/mathematics.h>
}

#include "audio/media_input.h"

namespace audio {

namespace {

// Samples (per channel, at 48 kHz) in one Opus packet, from its table-of-contents byte.
std::int64_t opusPacketSamples(const AVPacket* packet) {
  if (packet->size < 1) return 0;
  const int toc = packet->data[0];
  const int config = toc >> 3;
  static constexpr int kSilk[4] = {480, 960, 1920, 2880};
  static constexpr int kHybrid[2] = {480, 960};
  static constexpr int kCelt[4] = {120, 240, 480, 960};
  const int frameSamples =
      config < 12 ? kSilk[config % 4] : config < 16 ? kHybrid[config % 2] : kCelt[config % 4];
  int frames = 1;
  switch (toc & 3) {
    case 0: frames = 1; break;
    case 1:
    case 2: frames = 2; break;
    default: frames = packet->size >= 2 ? (packet->data[1] & 0x3f) : 0; break;
  }
  return static_cast<std::int64_t>(frames) * frameSamples;
}

// Samples in one FLAC frame, from its header's block-size code; 0 when the header is unusable.
std::int64_t flacFrameSamples(const AVPacket* packet) {
  const std::uint8_t* data = packet->data;
  const int size = packet->size;
  if (size < 6 || data[0] != 0xff || (data[1] & 0xfe) != 0xf8) return 0;
  const int code = data[2] >> 4;
  if (code == 1) return 192;
  if (code >= 2 && code <= 5) return 576 << (code - 2);
  if (code >= 8) return 256 << (code - 8);
  if (code != 6 && code != 7) return 0;
  // The frame or sample number follows as a UTF-8-style number of 1 to 7 bytes, then the size.
  int numberBytes = 1;
  if (data[4] & 0x80) {
    numberBytes = 0;
    for (int bit = 7; bit >= 0 && (data[4] >> bit) & 1; --bit) ++numberBytes;
    if (numberBytes < 2 || numberBytes > 7) return 0;
  }
  const int at = 4 + numberBytes;
  if (code == 6) return at < size ? data[at] + 1 : 0;
  return at + 1 < size ? ((data[at] << 8) | data[at + 1]) + 1 : 0;
}

// Codecs whose decoder always puts out one fixed-size frame per packet, whatever the container
// says about the packet's duration (MP4 shortens the last AAC packet's duration, for example).
bool hasFixedFrames(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3: return true;
    default: return false;
  }
}

}  // namespace

std::uint64_t probeLengthFrames(MediaInput& input) {
  const AVStream* stream = input.stream();
  AVCodecParameters* params = stream->codecpar;
  const AVRational frameBase{1, input.rateHz()};

  // FLAC's header counts its samples exactly; walking a long FLAC file is the slow case.
  if (params->codec_id == AV_CODEC_ID_FLAC && stream->duration > 0 && stream->start_time <= 0 &&
      av_cmp_q(stream->time_base, frameBase) == 0) {
    return static_cast<std::uint64_t>(stream->duration);
  }

  AVPacket* packet = av_packet_alloc();
  if (!packet) return 0;
  // Vorbis packet lengths depend on the previous packet's block size; the container's
  // durations are not exact everywhere (Matroska rounds them to milliseconds).
  AVVorbisParseContext* vorbis = nullptr;
  if (params->codec_id == AV_CODEC_ID_VORBIS) {
    vorbis = av_vorbis_parse_init(params->extradata, params->extradata_size);
  }
  // The decoder's own start skip: Opus skips its pre-skip unless the container says otherwise.
  std::int64_t pendingSkip = 0;
  if (params->codec_id == AV_CODEC_ID_OPUS) {
    pendingSkip = params->extradata_size >= 12 ? AV_RL16(params->extradata + 10)
                                               : params->initial_padding;
  }
  std::int64_t total = 0;
  bool firstPacket = true;
  while (input.readPacket(packet) == MediaInput::PacketResult::kPacket) {
    std::size_t sideBytes = 0;
    const std::uint8_t* side = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &sideBytes);
    std::int64_t discardEnd = 0;
    if (side && sideBytes >= 10) {
      pendingSkip = AV_RL32(side);  // replaces, as the decoder does
      discardEnd = AV_RL32(side + 4);
    }
    const std::int64_t duration =
        packet->duration > 0 ? av_rescale_q(packet->duration, stream->time_base, frameBase)
                             : av_get_audio_frame_duration2(params, packet->size);

    // What the decoder puts out for this packet before trimming.
    std::int64_t decoded = 0;
    if (params->codec_id == AV_CODEC_ID_OPUS) {
      decoded = av_rescale(opusPacketSamples(packet), input.rateHz(), 48000);
    } else if (vorbis) {
      decoded = av_vorbis_parse_frame(vorbis, packet->data, packet->size);
      if (firstPacket) decoded = 0;  // the decoder's first packet only primes the overlap
    } else if (hasFixedFrames(params->codec_id) && params->frame_size > 0) {
      decoded = params->frame_size;
    } else if (params->codec_id == AV_CODEC_ID_FLAC && flacFrameSamples(packet) > 0) {
      decoded = flacFrameSamples(packet);
    } else if (const int fromSize = av_get_audio_frame_duration2(params, packet->size); fromSize > 0) {
      decoded = fromSize;  // PCM and the like: the size says it exactly
    } else {
      // Ogg shortens the last packet's duration by the padding it also reports as discarded:
      // the decoder's output is the two together.
      decoded = duration + discardEnd;
    }
    decoded = std::max<std::int64_t>(decoded, 0);
    const std::int64_t skipped = std::min(pendingSkip, decoded);
    pendingSkip -= skipped;
    if (!(packet->flags & AV_PKT_FLAG_DISCARD)) {
      total += std::max<std::int64_t>(0, decoded - skipped - discardEnd);
    }
    firstPacket = false;
    av_packet_unref(packet);
  }
  if (vorbis) av_vorbis_parse_free(&vorbis);
  av_packet_free(&packet);
  return static_cast<std::uint64_t>(total);
}

}  // namespace audio
