#include "video/subtitle_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <cstring>

#include "video/stream_encoding.h"

namespace video {
namespace {

// The encoders read their cues as ASS events; this is the plain style they all start from.
constexpr const char* kAssHeader =
    "[Script Info]\r\n"
    "ScriptType: v4.00+\r\n"
    "PlayResX: 384\r\n"
    "PlayResY: 288\r\n"
    "\r\n"
    "[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\r\n"
    "\r\n"
    "[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";

// An ASS event's text: a line break is "\N"; a brace would open an override block, so it
// is kept out.
std::string assText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += "\\N";
    } else if (c == '{') {
      out += '(';
    } else if (c == '}') {
      out += ')';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

struct SubtitleStream::Impl {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVPacket* packet = nullptr;
  std::vector<SubtitleCue> cues;
  std::size_t written = 0;
  std::vector<std::uint8_t> buffer;

  ~Impl() {
    avcodec_free_context(&codec);
    av_packet_free(&packet);
  }
};

std::unique_ptr<SubtitleStream> SubtitleStream::open(AVFormatContext* format,
                                                     const char* encoderName,
                                                     std::vector<SubtitleCue> cues,
                                                     std::string* error) {
  std::unique_ptr<SubtitleStream> subtitles(new SubtitleStream);
  subtitles->impl_ = std::make_unique<Impl>();
  Impl& impl = *subtitles->impl_;
  impl.format = format;
  impl.cues = std::move(cues);
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  if (!codec) return *error = std::string("no ") + encoderName + " encoder", nullptr;
  impl.codec = avcodec_alloc_context3(codec);
  impl.stream = avformat_new_stream(format, nullptr);
  impl.packet = av_packet_alloc();
  if (!impl.codec || !impl.stream || !impl.packet) return *error = "out of memory", nullptr;
  impl.codec->time_base = AVRational{1, 1000};
  const std::size_t headerSize = std::strlen(kAssHeader);
  impl.codec->subtitle_header = static_cast<std::uint8_t*>(av_malloc(headerSize + 1));
  if (!impl.codec->subtitle_header) return *error = "out of memory", nullptr;
  std::memcpy(impl.codec->subtitle_header, kAssHeader, headerSize + 1);
  impl.codec->subtitle_header_size = static_cast<int>(headerSize);
  const int opened = avcodec_open2(impl.codec, codec, nullptr);
  if (opened < 0) return ffmpegFailure(opened, "cannot open the subtitle encoder", error), nullptr;
  const int copied = avcodec_parameters_from_context(impl.stream->codecpar, impl.codec);
  if (copied < 0) return ffmpegFailure(copied, "cannot open the subtitle encoder", error), nullptr;
  impl.stream->time_base = AVRational{1, 1000};
  impl.buffer.resize(64 * 1024);
  return subtitles;
}

SubtitleStream::~SubtitleStream() = default;

bool SubtitleStream::writeUntil(std::int64_t untilMs, std::string* error) {
  Impl& impl = *impl_;
  for (; impl.written < impl.cues.size() && impl.cues[impl.written].startMs < untilMs;
       ++impl.written) {
    const SubtitleCue& cue = impl.cues[impl.written];
    std::string event = "0,0,Default,,0,0,0,," + assText(cue.text);
    AVSubtitleRect rect{};
    rect.type = SUBTITLE_ASS;
    rect.ass = event.data();
    AVSubtitleRect* rects[] = {&rect};
    AVSubtitle subtitle{};
    subtitle.num_rects = 1;
    subtitle.rects = rects;
    subtitle.pts = av_rescale_q(cue.startMs, AVRational{1, 1000}, AV_TIME_BASE_Q);
    subtitle.end_display_time = static_cast<std::uint32_t>(cue.endMs - cue.startMs);
    const int size = avcodec_encode_subtitle(impl.codec, impl.buffer.data(),
                                             static_cast<int>(impl.buffer.size()), &subtitle);
    if (size < 0) return ffmpegFailure(size, "cannot encode a subtitle", error);
    const int made = av_new_packet(impl.packet, size);
    if (made < 0) return ffmpegFailure(made, "cannot encode a subtitle", error);
    std::memcpy(impl.packet->data, impl.buffer.data(), static_cast<std::size_t>(size));
    impl.packet->stream_index = impl.stream->index;
    impl.packet->pts = av_rescale_q(cue.startMs, AVRational{1, 1000}, impl.stream->time_base);
    impl.packet->dts = impl.packet->pts;
    impl.packet->duration =
        av_rescale_q(cue.endMs - cue.startMs, AVRational{1, 1000}, impl.stream->time_base);
    const int muxed = av_interleaved_write_frame(impl.format, impl.packet);
    av_packet_unref(impl.packet);
    if (muxed < 0) return ffmpegFailure(muxed, "cannot write a subtitle", error);
  }
  return true;
}

}  // namespace video
