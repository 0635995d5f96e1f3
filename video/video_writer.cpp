#include "video/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>

#include "video/audio_encoder.h"
#include "video/stream_encoding.h"

namespace video {
namespace {

// VP9's speed for a preset's name; an unknown name gets the default preset's.
const EncoderPreset& presetOrDefault(const std::string& name) {
  const EncoderPreset* preset = findPreset(name);
  return preset ? *preset : *findPreset(kDefaultPreset);
}

// VP9 tile columns (log2) for a frame width: as many as the format allows (each at least 256
// pixels wide), capped at libvpx's 64, so that row threads have columns to share.
int vp9TileColumnsLog2(int widthPx) {
  int log2 = 0;
  while (log2 < 6 && (256 << (log2 + 1)) <= widthPx) ++log2;
  return log2;
}

}  // namespace


std::string encoderSettingsText(const WriterSettings& settings) {
  std::string text = "encoder threads " + std::to_string(settings.encoderThreads) + ", preset " +
                     settings.preset;
  if (settings.container == Container::kWebm) {
    const EncoderPreset& preset = presetOrDefault(settings.preset);
    text += " (VP9 " + std::string(preset.vp9Deadline) + " " + std::to_string(preset.vp9CpuUsed) +
            ", tile columns (log2) " + std::to_string(vp9TileColumnsLog2(settings.widthPx)) + ")";
  }
  return text;
}

struct VideoWriter::Impl {
  WriterSettings settings;
  AVFormatContext* format = nullptr;
  AVCodecContext* videoCodec = nullptr;
  AVStream* videoStream = nullptr;
  AVPacket* packet = nullptr;
  std::unique_ptr<FrameConverter> converter;  // for writeVideo's RGBA frames
  ConvertedFrame converted;
  std::unique_ptr<AudioEncoder> audio;
  std::unique_ptr<SubtitleStream> subtitles;
  std::int64_t videoFrames = 0;

  ~Impl() {
    if (format && format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
    avcodec_free_context(&videoCodec);
    av_packet_free(&packet);
  }

  bool encodeVideo(const AVFrame* frame, std::string* error) {
    return encodeIntoStream(format, videoStream, videoCodec, packet, frame, 0, error);
  }

  bool openVideo(std::string* error) {
    const ContainerSpec& spec = specOf(settings.container);
    const AVCodec* codec = avcodec_find_encoder_by_name(spec.videoEncoder);
    if (!codec) return *error = std::string("no ") + spec.videoEncoder + " encoder", false;
    videoStream = avformat_new_stream(format, nullptr);
    videoCodec = avcodec_alloc_context3(codec);
    if (!videoStream || !videoCodec) return *error = "out of memory", false;
    videoCodec->width = settings.widthPx;
    videoCodec->height = settings.heightPx;
    videoCodec->pix_fmt = settings.format == FrameFormat::kYuva444Deep ? AV_PIX_FMT_YUVA444P10LE
                          : settings.format == FrameFormat::kYuva420   ? AV_PIX_FMT_YUVA420P
                                                                       : AV_PIX_FMT_YUV420P;
    videoCodec->time_base = AVRational{1, settings.fps};
    videoCodec->framerate = AVRational{settings.fps, 1};
    videoCodec->gop_size = settings.fps * 2;
    videoCodec->thread_count = std::clamp(settings.encoderThreads, 1, kMostEncoderThreads);
    videoCodec->color_range = AVCOL_RANGE_MPEG;
    videoCodec->colorspace = AVCOL_SPC_BT709;
    videoCodec->color_primaries = AVCOL_PRI_BT709;
    videoCodec->color_trc = AVCOL_TRC_BT709;
    videoCodec->sample_aspect_ratio = AVRational{1, 1};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
      videoCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    if (settings.container == Container::kMov) {
      // ProRes 4444 with its alpha at 16 bits, tagged as Apple's own encoder tags it, which
      // editors look for.
      av_dict_set(&options, "profile", "4444", 0);
      av_dict_set(&options, "alpha_bits", "16", 0);
      av_dict_set(&options, "vendor", "apl0", 0);
    } else if (settings.container == Container::kWebm) {
      av_dict_set_int(&options, "crf", settings.quality < 0 ? 32 : settings.quality, 0);
      av_dict_set(&options, "b", "0", 0);
      const EncoderPreset& preset = presetOrDefault(settings.preset);
      av_dict_set(&options, "deadline", preset.vp9Deadline, 0);
      av_dict_set_int(&options, "cpu-used", preset.vp9CpuUsed, 0);
      av_dict_set(&options, "row-mt", "1", 0);
      av_dict_set_int(&options, "tile-columns", vp9TileColumnsLog2(settings.widthPx), 0);
    } else {
      av_dict_set_int(&options, "crf", settings.quality < 0 ? 23 : settings.quality, 0);
      av_dict_set(&options, "preset", settings.preset.c_str(), 0);
      // x264 holds its look-ahead's frames in memory: above 4K a shorter one keeps an 8K
      // render within a few GiB (40 frames of 8192x8192 would need about 16 GiB).
      if (static_cast<std::int64_t>(settings.widthPx) * settings.heightPx > 3840 * 2160) {
        av_dict_set(&options, "rc-lookahead", "10", 0);
      }
    }
    const int opened = avcodec_open2(videoCodec, codec, &options);
    av_dict_free(&options);
    if (opened < 0) return ffmpegFailure(opened, "cannot open the video encoder", error);
    const int copied = avcodec_parameters_from_context(videoStream->codecpar, videoCodec);
    if (copied < 0) return ffmpegFailure(copied, "cannot open the video encoder", error);
    videoStream->time_base = videoCodec->time_base;
    videoStream->avg_frame_rate = videoCodec->framerate;
    videoStream->sample_aspect_ratio = videoCodec->sample_aspect_ratio;
    videoStream->disposition = AV_DISPOSITION_DEFAULT;

    converter = FrameConverter::create(settings.widthPx, settings.heightPx, error, settings.format);
    if (!converter) return false;
    return true;
  }
};

std::unique_ptr<VideoWriter> VideoWriter::open(const std::filesystem::path& path,
                                               const WriterSettings& settings,
                                               std::string* error) {
  std::unique_ptr<VideoWriter> writer(new VideoWriter);
  writer->impl_ = std::make_unique<Impl>();
  Impl& impl = *writer->impl_;
  impl.settings = settings;
  const int allocated = avformat_alloc_output_context2(
      &impl.format, nullptr, specOf(settings.container).muxer, path.c_str());
  if (allocated < 0) return ffmpegFailure(allocated, "no muxer", error), nullptr;
  impl.packet = av_packet_alloc();
  if (!impl.packet) return *error = "out of memory", nullptr;
  if (!impl.openVideo(error)) return nullptr;
  impl.audio = AudioEncoder::open(
      impl.format, settings.container,
      {settings.audioRateHz, settings.audioChannels, settings.audioBits}, error);
  if (!impl.audio) return nullptr;
  if (!settings.subtitles.empty()) {
    impl.subtitles = SubtitleStream::open(impl.format, specOf(settings.container).subtitleEncoder,
                                          settings.subtitles, error);
    if (!impl.subtitles) return nullptr;
  }

  const int opened = avio_open(&impl.format->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (opened < 0) return ffmpegFailure(opened, "cannot create the file", error), nullptr;
  AVDictionary* options = nullptr;
  // The index at the front, so a player can start before the whole file has arrived.
  if (settings.container == Container::kMp4) {
    av_dict_set(&options, "movflags", "+faststart", 0);
    // The audio's edit list (the AAC priming it skips) in whole samples, not milliseconds.
    av_dict_set_int(&options, "movie_timescale", impl.audio->rateHz(), 0);
  }
  for (const auto& [key, value] : settings.tags) {
    av_dict_set(&impl.format->metadata, key.c_str(), value.c_str(), 0);
  }
  // No creation time or library version differences between runs.
  impl.format->flags |= AVFMT_FLAG_BITEXACT;
  const int header = avformat_write_header(impl.format, &options);
  av_dict_free(&options);
  if (header < 0) return ffmpegFailure(header, "cannot write the file", error), nullptr;
  return writer;
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
VideoWriter::~VideoWriter() = default;

bool VideoWriter::writeVideo(const std::uint8_t* rgba, std::string* error) {
  Impl& impl = *impl_;
  return impl.converter->convert(rgba, &impl.converted, error) &&
         writeConverted(impl.converted, error);
}

bool VideoWriter::writeConverted(ConvertedFrame& converted, std::string* error) {
  Impl& impl = *impl_;
  AVFrame* frame = converted.avFrame();
  if (!frame) return *error = "no frame converted", false;
  // The cues that start by the next frame go in beside this one.
  if (impl.subtitles &&
      !impl.subtitles->writeUntil((impl.videoFrames + 1) * 1000 / impl.settings.fps + 1, error)) {
    return false;
  }
  frame->pts = impl.videoFrames++;
  return impl.encodeVideo(frame, error);
}

bool VideoWriter::writeAudio(const float* samples, std::uint64_t frames, std::string* error) {
  return impl_->audio->write(samples, frames, error);
}

bool VideoWriter::finish(std::string* error) {
  Impl& impl = *impl_;
  if (impl.subtitles && !impl.subtitles->writeUntil(INT64_MAX, error)) return false;
  if (!impl.audio->finish(error) || !impl.encodeVideo(nullptr, error)) return false;
  const int trailer = av_write_trailer(impl.format);
  if (trailer < 0) return ffmpegFailure(trailer, "cannot write the file", error);
  if (impl.format->pb->error < 0) {
    return ffmpegFailure(impl.format->pb->error, "cannot write the file", error);
  }
  const int closed = avio_closep(&impl.format->pb);
  if (closed < 0) return ffmpegFailure(closed, "cannot write the file", error);
  return true;
}

}  // namespace video
