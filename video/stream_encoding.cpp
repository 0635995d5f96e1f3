#include "video/stream_encoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace video {

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

bool ffmpegFailure(int code, const char* what, std::string* error) {
  *error = std::string(what) + ": " + avError(code);
  return false;
}

bool encodeIntoStream(AVFormatContext* format, AVStream* stream, AVCodecContext* codec,
                      AVPacket* packet, const AVFrame* frame, std::int64_t ptsShift,
                      std::string* error) {
  const int sent = avcodec_send_frame(codec, frame);
  if (sent < 0) return ffmpegFailure(sent, "cannot encode", error);
  for (;;) {
    const int received = avcodec_receive_packet(codec, packet);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
    if (received < 0) return ffmpegFailure(received, "cannot encode", error);
    packet->pts += ptsShift;
    packet->dts += ptsShift;
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    const int written = av_interleaved_write_frame(format, packet);
    if (written < 0) return ffmpegFailure(written, "cannot write the file", error);
    if (format->pb && format->pb->error < 0) {
      return ffmpegFailure(format->pb->error, "cannot write the file", error);
    }
  }
}

}  // namespace video
