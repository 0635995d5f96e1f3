#include "audio/length_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mathematics.h>
}

#include "audio/media_input.h"

namespace audio {

std::uint64_t probeLengthFrames(MediaInput& input) {
  const AVStream* stream = input.stream();
  const AVCodecParameters* params = stream->codecpar;
  const AVRational frameBase{1, input.rateHz()};

  // FLAC's header counts its samples exactly; walking a long FLAC file is the slow case.
  if (params->codec_id == AV_CODEC_ID_FLAC && stream->duration > 0 && stream->start_time <= 0) {
    return static_cast<std::uint64_t>(av_rescale_q(stream->duration, stream->time_base, frameBase));
  }

  AVPacket* packet = av_packet_alloc();
  if (!packet) return 0;
  std::int64_t durationInStreamBase = 0;  // summed exactly, converted once
  std::int64_t frames = 0;                // durations known only in frames
  std::int64_t trimmedFrames = 0;
  while (input.readPacket(packet) == MediaInput::PacketResult::kPacket) {
    std::int64_t packetFrames = -1;
    if (packet->duration > 0) {
      durationInStreamBase += packet->duration;
    } else {
      packetFrames = av_get_audio_frame_duration2(const_cast<AVCodecParameters*>(params), packet->size);
      frames += packetFrames;
    }
    if (packet->flags & AV_PKT_FLAG_DISCARD) {
      trimmedFrames += packetFrames >= 0
                           ? packetFrames
                           : av_rescale_q(packet->duration, stream->time_base, frameBase);
    }
    std::size_t sideBytes = 0;
    const std::uint8_t* skip = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &sideBytes);
    if (skip && sideBytes >= 8 && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
      trimmedFrames += AV_RL32(skip) + AV_RL32(skip + 4);
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  frames += av_rescale_q(durationInStreamBase, stream->time_base, frameBase);
  const std::int64_t total = frames - trimmedFrames;
  return total > 0 ? static_cast<std::uint64_t>(total) : 0;
}

}  // namespace audio
