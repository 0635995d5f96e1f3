#include "video/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

namespace video {
namespace {

// VP9's speed for each preset, as (deadline, cpu-used): the slower presets search more in
// "good" mode, the faster ones use the real-time mode's cheaper speeds. medium is the setting
// earlier versions always used.
struct Vp9Speed {
  const char* deadline;
  int cpuUsed;
};

Vp9Speed vp9SpeedFor(std::string_view preset) {
  constexpr std::string_view kNames[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                         "medium",    "slow",      "slower",   "veryslow"};
  constexpr Vp9Speed kSpeeds[] = {{"realtime", 8}, {"realtime", 7}, {"realtime", 6},
                                  {"realtime", 5}, {"good", 5},     {"good", 5},
                                  {"good", 3},     {"good", 2},     {"good", 1}};
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (kNames[i] == preset) return kSpeeds[i];
  }
  return {"good", 5};
}

// VP9 tile columns (log2) for a frame width: as many as the format allows (each at least 256
// pixels wide), capped at libvpx's 64, so that row threads have columns to share.
int vp9TileColumnsLog2(int widthPx) {
  int log2 = 0;
  while (log2 < 6 && (256 << (log2 + 1)) <= widthPx) ++log2;
  return log2;
}

void freeFrame(AVFrame* frame) { av_frame_free(&frame); }

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct ContainerSpec {
  const char* muxer;
  const char* videoEncoder;
  const char* audioEncoder;
  std::int64_t audioBitRate;  // 0: lossless
};

ContainerSpec specOf(Container container) {
  switch (container) {
    case Container::kMkv: return {"matroska", "libx264", "flac", 0};
    case Container::kWebm: return {"webm", "libvpx-vp9", "libopus", 160000};
    case Container::kMp4: break;
  }
  return {"mp4", "libx264", "aac", 0};  // the rate follows the channel count
}

// The frame's planes in memory of our own, not av_malloc's: the decoder's per-allocation cap,
// set for the whole process against crafted files, must not limit the frame sizes we write.
// Returns false when out of memory; the frame then holds no buffer.
bool attachOwnPlanes(AVFrame* frame) {
  constexpr std::size_t kAlign = 64;
  auto aligned = [](std::size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; };
  const std::size_t lumaStride = aligned(static_cast<std::size_t>(frame->width));
  const std::size_t chromaStride = aligned(static_cast<std::size_t>(frame->width) / 2);
  const std::size_t lumaBytes = lumaStride * static_cast<std::size_t>(frame->height);
  const std::size_t chromaBytes = chromaStride * static_cast<std::size_t>(frame->height / 2);
  const std::size_t total = lumaBytes + 2 * chromaBytes + kAlign;  // slack for SIMD over-reads
  auto* memory = static_cast<std::uint8_t*>(std::aligned_alloc(kAlign, aligned(total)));
  if (!memory) return false;
  AVBufferRef* buffer = av_buffer_create(
      memory, total, [](void*, std::uint8_t* data) { std::free(data); }, nullptr, 0);
  if (!buffer) {
    std::free(memory);
    return false;
  }
  av_buffer_unref(&frame->buf[0]);
  frame->buf[0] = buffer;
  frame->data[0] = memory;
  frame->data[1] = memory + lumaBytes;
  frame->data[2] = memory + lumaBytes + chromaBytes;
  frame->linesize[0] = static_cast<int>(lumaStride);
  frame->linesize[1] = static_cast<int>(chromaStride);
  frame->linesize[2] = static_cast<int>(chromaStride);
  frame->extended_data = frame->data;
  return true;
}

}  // namespace

const char* const kPresetNames[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                    "medium",    "slow",      "slower",   "veryslow", nullptr};

bool isPreset(std::string_view name) {
  for (const char* const* preset = kPresetNames; *preset != nullptr; ++preset) {
    if (name == *preset) return true;
  }
  return false;
}

int encoderThreadsHere() {
  // One per core. x264's own rule would be 1.5 a core, but each of its frame threads holds
  // frames in memory (about 25 MB a thread at 1080p): past 16 they cost more than they give.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::clamp(cores, 1u, 16u));
}

std::string encoderSettingsText(const WriterSettings& settings) {
  std::string text = "encoder threads " + std::to_string(encoderThreadsHere()) + ", preset " +
                     settings.preset;
  if (settings.container == Container::kWebm) {
    const Vp9Speed speed = vp9SpeedFor(settings.preset);
    text += " (VP9 " + std::string(speed.deadline) + " " + std::to_string(speed.cpuUsed) +
            ", tile columns (log2) " + std::to_string(vp9TileColumnsLog2(settings.widthPx)) + ")";
  }
  return text;
}

struct ConvertedFrame::Frame {
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame{nullptr, freeFrame};
};

ConvertedFrame::ConvertedFrame() : frame_(std::make_unique<Frame>()) {}
ConvertedFrame::~ConvertedFrame() = default;

bool ConvertedFrame::writablePlanes(int widthPx, int heightPx, YuvPlanes* planes) {
  auto& frame = frame_->frame;
  if (!frame) {
    frame.reset(av_frame_alloc());
    if (!frame) return false;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = widthPx;
    frame->height = heightPx;
    if (!attachOwnPlanes(frame.get())) return false;
  }
  if (!av_frame_is_writable(frame.get()) && !attachOwnPlanes(frame.get())) return false;
  *planes = {frame->data[0], frame->data[1], frame->data[2], frame->linesize[0],
             frame->linesize[1], widthPx, heightPx};
  return true;
}

struct FrameConverter::Impl {
  int widthPx = 0;
  int heightPx = 0;
  SwsContext* scaler = nullptr;
  ~Impl() { sws_freeContext(scaler); }
};

std::unique_ptr<FrameConverter> FrameConverter::create(int widthPx, int heightPx,
                                                       std::string* error) {
  std::unique_ptr<FrameConverter> converter(new FrameConverter);
  converter->impl_ = std::make_unique<Impl>();
  Impl& impl = *converter->impl_;
  impl.widthPx = widthPx;
  impl.heightPx = heightPx;
  // Same size in and out: only the colour conversion.
  impl.scaler = sws_getContext(widthPx, heightPx, AV_PIX_FMT_RGBA, widthPx, heightPx,
                               AV_PIX_FMT_YUV420P, SWS_AREA, nullptr, nullptr, nullptr);
  if (!impl.scaler) return *error = "cannot convert the frames to YUV", nullptr;
  // BT.709 limited range, as the video stream is tagged.
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(impl.scaler, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
  return converter;
}

FrameConverter::~FrameConverter() = default;

bool FrameConverter::convert(const std::uint8_t* rgba, ConvertedFrame* out, std::string* error) {
  Impl& impl = *impl_;
  auto& frame = out->frame_->frame;
  if (!frame) {
    frame.reset(av_frame_alloc());
    if (!frame) return *error = "out of memory", false;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = impl.widthPx;
    frame->height = impl.heightPx;
    if (!attachOwnPlanes(frame.get())) return *error = "cannot allocate a frame: out of memory", false;
  }
  // The encoder may still hold the previous picture: then this one gets planes of its own.
  if (!av_frame_is_writable(frame.get()) && !attachOwnPlanes(frame.get())) {
    return *error = "cannot encode: out of memory", false;
  }
  // Bottom row first: start at the last row and step backwards, which flips the picture.
  const int stride = impl.widthPx * 4;
  const std::uint8_t* top = rgba + static_cast<std::size_t>(impl.heightPx - 1) * stride;
  const int strides[1] = {-stride};
  const int rows = sws_scale(impl.scaler, &top, strides, 0, impl.heightPx, frame->data,
                             frame->linesize);
  if (rows != impl.heightPx) return *error = "cannot convert the frames to YUV", false;
  return true;
}

std::int64_t aacBitRate(int channels) { return 96000 * static_cast<std::int64_t>(channels); }

std::optional<Container> containerFor(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".mp4") return Container::kMp4;
  if (extension == ".mkv") return Container::kMkv;
  if (extension == ".webm") return Container::kWebm;
  return std::nullopt;
}

const char* codecNames(Container container) {
  switch (container) {
    case Container::kMkv: return "H.264 + FLAC";
    case Container::kWebm: return "VP9 + Opus";
    case Container::kMp4: break;
  }
  return "H.264 + AAC";
}

struct VideoWriter::Impl {
  WriterSettings settings;
  AVFormatContext* format = nullptr;
  AVCodecContext* videoCodec = nullptr;
  AVCodecContext* audioCodec = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* audioFrame = nullptr;
  AVPacket* packet = nullptr;
  std::unique_ptr<FrameConverter> converter;  // for writeVideo's RGBA frames
  ConvertedFrame converted;
  SwrContext* resampler = nullptr;
  AVAudioFifo* fifo = nullptr;
  std::vector<std::uint8_t*> convertedPlanes;
  int convertedCapacity = 0;
  std::int64_t videoFrames = 0;
  std::int64_t audioSamples = 0;  // sent to the audio encoder, at its rate
  bool headerWritten = false;

  ~Impl() {
    if (format && format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
    avcodec_free_context(&videoCodec);
    avcodec_free_context(&audioCodec);
    av_frame_free(&audioFrame);
    av_packet_free(&packet);
    swr_free(&resampler);
    if (fifo) av_audio_fifo_free(fifo);
    if (!convertedPlanes.empty()) av_freep(&convertedPlanes[0]);
  }

  bool fail(int code, const char* what, std::string* error) {
    *error = std::string(what) + ": " + avError(code);
    return false;
  }

  // Sends frame (nullptr: drain) and writes every packet the encoder gives back.
  bool encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string* error) {
    int sent = avcodec_send_frame(codec, frame);
    if (sent < 0) return fail(sent, "cannot encode", error);
    for (;;) {
      const int received = avcodec_receive_packet(codec, packet);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
      if (received < 0) return fail(received, "cannot encode", error);
      // WebM signals Opus's pre-roll as codec delay, which players subtract from the audio's
      // times; left negative, libavformat would shift every stream, the video after the audio.
      if (codec == audioCodec && settings.container == Container::kWebm) {
        packet->pts += codec->initial_padding;
        packet->dts += codec->initial_padding;
      }
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int written = av_interleaved_write_frame(format, packet);
      if (written < 0) return fail(written, "cannot write the file", error);
      if (format->pb && format->pb->error < 0) {
        return fail(format->pb->error, "cannot write the file", error);
      }
    }
  }

  bool openVideo(const ContainerSpec& spec, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(spec.videoEncoder);
    if (!codec) return *error = std::string("no ") + spec.videoEncoder + " encoder", false;
    videoStream = avformat_new_stream(format, nullptr);
    videoCodec = avcodec_alloc_context3(codec);
    if (!videoStream || !videoCodec) return *error = "out of memory", false;
    videoCodec->width = settings.widthPx;
    videoCodec->height = settings.heightPx;
    videoCodec->pix_fmt = AV_PIX_FMT_YUV420P;
    videoCodec->time_base = AVRational{1, settings.fps};
    videoCodec->framerate = AVRational{settings.fps, 1};
    videoCodec->gop_size = settings.fps * 2;
    videoCodec->thread_count = encoderThreadsHere();
    videoCodec->color_range = AVCOL_RANGE_MPEG;
    videoCodec->colorspace = AVCOL_SPC_BT709;
    videoCodec->color_primaries = AVCOL_PRI_BT709;
    videoCodec->color_trc = AVCOL_TRC_BT709;
    videoCodec->sample_aspect_ratio = AVRational{1, 1};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
      videoCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    if (settings.container == Container::kWebm) {
      av_dict_set_int(&options, "crf", settings.quality < 0 ? 32 : settings.quality, 0);
      av_dict_set(&options, "b", "0", 0);
      const Vp9Speed speed = vp9SpeedFor(settings.preset);
      av_dict_set(&options, "deadline", speed.deadline, 0);
      av_dict_set_int(&options, "cpu-used", speed.cpuUsed, 0);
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
    if (opened < 0) return fail(opened, "cannot open the video encoder", error);
    const int copied = avcodec_parameters_from_context(videoStream->codecpar, videoCodec);
    if (copied < 0) return fail(copied, "cannot open the video encoder", error);
    videoStream->time_base = videoCodec->time_base;
    videoStream->avg_frame_rate = videoCodec->framerate;
    videoStream->sample_aspect_ratio = videoCodec->sample_aspect_ratio;
    videoStream->disposition = AV_DISPOSITION_DEFAULT;

    converter = FrameConverter::create(settings.widthPx, settings.heightPx, error);
    if (!converter) return false;
    return true;
  }

  bool openAudio(const ContainerSpec& spec, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(spec.audioEncoder);
    if (!codec) return *error = std::string("no ") + spec.audioEncoder + " encoder", false;
    audioStream = avformat_new_stream(format, nullptr);
    audioCodec = avcodec_alloc_context3(codec);
    if (!audioStream || !audioCodec) return *error = "out of memory", false;

    // The track's own rate where the encoder takes it, else 48 kHz (Opus takes only that).
    int rateHz = settings.audioRateHz;
    const int* rates = codec->supported_samplerates;
    if (rates) {
      bool supported = false;
      for (const int* r = rates; *r != 0; ++r) supported = supported || *r == rateHz;
      if (!supported) rateHz = 48000;
    }
    AVSampleFormat sampleFormat = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    if (settings.container == Container::kMkv) {
      // 24-bit samples in 32-bit words, the low byte zero: FLAC stores the 24 bits.
      const bool deep = settings.audioBits > 16;
      sampleFormat = deep ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
      audioCodec->bits_per_raw_sample = deep ? 24 : 16;
    }
    audioCodec->sample_rate = rateHz;
    audioCodec->sample_fmt = sampleFormat;
    av_channel_layout_default(&audioCodec->ch_layout, settings.audioChannels);
    audioCodec->time_base = AVRational{1, rateHz};
    if (spec.audioBitRate > 0) audioCodec->bit_rate = spec.audioBitRate;
    if (settings.container == Container::kMp4) audioCodec->bit_rate = aacBitRate(settings.audioChannels);
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
      audioCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // FFmpeg's own AAC coder swaps noise-like bands (cymbals, breath) for made-up noise: a
    // saving for low rates, but at ours it can afford the real waveform, and the made-up noise
    // differs between channels, which blurs the surround image.
    AVDictionary* audioOptions = nullptr;
    if (std::strcmp(codec->name, "aac") == 0) av_dict_set(&audioOptions, "aac_pns", "0", 0);
    const int opened = avcodec_open2(audioCodec, codec, &audioOptions);
    av_dict_free(&audioOptions);
    if (opened < 0) return fail(opened, "cannot open the audio encoder", error);
    const int copied = avcodec_parameters_from_context(audioStream->codecpar, audioCodec);
    if (copied < 0) return fail(copied, "cannot open the audio encoder", error);
    audioStream->time_base = audioCodec->time_base;
    audioStream->disposition = AV_DISPOSITION_DEFAULT;

    AVChannelLayout inputLayout;
    av_channel_layout_default(&inputLayout, settings.audioChannels);
    const int made = swr_alloc_set_opts2(&resampler, &audioCodec->ch_layout, sampleFormat, rateHz,
                                         &inputLayout, AV_SAMPLE_FMT_FLT, settings.audioRateHz,
                                         0, nullptr);
    av_channel_layout_uninit(&inputLayout);
    if (made < 0 || swr_init(resampler) < 0) return *error = "cannot convert the audio", false;
    fifo = av_audio_fifo_alloc(sampleFormat, settings.audioChannels, 4096);
    audioFrame = av_frame_alloc();
    if (!fifo || !audioFrame) return *error = "out of memory", false;
    return true;
  }

  int audioFrameSize() const {
    const bool variable = audioCodec->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    return variable || audioCodec->frame_size <= 0 ? 4096 : audioCodec->frame_size;
  }

  // Encodes whole encoder frames from the FIFO; with last, the remainder too.
  bool drainFifo(bool last, std::string* error) {
    const int frameSize = audioFrameSize();
    while (av_audio_fifo_size(fifo) >= frameSize || (last && av_audio_fifo_size(fifo) > 0)) {
      const int available = std::min(av_audio_fifo_size(fifo), frameSize);
      const bool smallLast = audioCodec->codec->capabilities &
                             (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
      const int samples = smallLast ? available : frameSize;
      av_frame_unref(audioFrame);
      audioFrame->nb_samples = samples;
      audioFrame->format = audioCodec->sample_fmt;
      audioFrame->sample_rate = audioCodec->sample_rate;
      av_channel_layout_copy(&audioFrame->ch_layout, &audioCodec->ch_layout);
      const int allocated = av_frame_get_buffer(audioFrame, 0);
      if (allocated < 0) return fail(allocated, "cannot allocate a frame", error);
      if (samples > available) {
        av_samples_set_silence(audioFrame->extended_data, available, samples - available,
                               audioCodec->ch_layout.nb_channels, audioCodec->sample_fmt);
      }
      const int read =
          av_audio_fifo_read(fifo, reinterpret_cast<void**>(audioFrame->extended_data), available);
      if (read != available) return fail(read < 0 ? read : AVERROR_BUG, "cannot encode", error);
      audioFrame->pts = audioSamples;
      audioSamples += samples;
      if (!encode(audioCodec, audioStream, audioFrame, error)) return false;
    }
    return true;
  }

  // Converts frames (nullptr: the resampler's tail) into the FIFO.
  bool convertAudio(const float* samples, int frames, std::string* error) {
    // At least one frame of room, so the buffer exists even for a flush before any audio.
    const int room = std::max(1, swr_get_out_samples(resampler, frames));
    if (room > convertedCapacity) {
      if (!convertedPlanes.empty()) av_freep(&convertedPlanes[0]);
      convertedPlanes.assign(static_cast<std::size_t>(settings.audioChannels), nullptr);
      int lineSize = 0;
      if (av_samples_alloc(convertedPlanes.data(), &lineSize, settings.audioChannels, room,
                           audioCodec->sample_fmt, 0) < 0) {
        convertedPlanes.clear();
        convertedCapacity = 0;
        return *error = "out of memory", false;
      }
      convertedCapacity = room;
    }
    const auto* input = reinterpret_cast<const std::uint8_t*>(samples);
    const int converted = swr_convert(resampler, convertedPlanes.data(), convertedCapacity,
                                      samples ? &input : nullptr, frames);
    if (converted < 0) return fail(converted, "cannot convert the audio", error);
    if (av_audio_fifo_write(fifo, reinterpret_cast<void**>(convertedPlanes.data()), converted) <
        converted) {
      return *error = "out of memory", false;
    }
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
  const ContainerSpec spec = specOf(settings.container);
  const int allocated =
      avformat_alloc_output_context2(&impl.format, nullptr, spec.muxer, path.c_str());
  if (allocated < 0) return impl.fail(allocated, "no muxer", error), nullptr;
  impl.packet = av_packet_alloc();
  if (!impl.packet) return *error = "out of memory", nullptr;
  if (!impl.openVideo(spec, error) || !impl.openAudio(spec, error)) return nullptr;

  const int opened = avio_open(&impl.format->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (opened < 0) return impl.fail(opened, "cannot create the file", error), nullptr;
  AVDictionary* options = nullptr;
  // The index at the front, so a player can start before the whole file has arrived.
  if (settings.container == Container::kMp4) {
    av_dict_set(&options, "movflags", "+faststart", 0);
    // The audio's edit list (the AAC priming it skips) in whole samples, not milliseconds.
    av_dict_set_int(&options, "movie_timescale", impl.audioCodec->sample_rate, 0);
  }
  for (const auto& [key, value] : settings.tags) {
    av_dict_set(&impl.format->metadata, key.c_str(), value.c_str(), 0);
  }
  // No creation time or library version differences between runs.
  impl.format->flags |= AVFMT_FLAG_BITEXACT;
  const int header = avformat_write_header(impl.format, &options);
  av_dict_free(&options);
  if (header < 0) return impl.fail(header, "cannot write the file", error), nullptr;
  impl.headerWritten = true;
  return writer;
}

VideoWriter::~VideoWriter() = default;

bool VideoWriter::writeVideo(const std::uint8_t* rgba, std::string* error) {
  Impl& impl = *impl_;
  return impl.converter->convert(rgba, &impl.converted, error) &&
         writeConverted(impl.converted, error);
}

bool VideoWriter::writeConverted(ConvertedFrame& converted, std::string* error) {
  Impl& impl = *impl_;
  AVFrame* frame = converted.frame_->frame.get();
  if (!frame) return *error = "no frame converted", false;
  frame->pts = impl.videoFrames++;
  return impl.encode(impl.videoCodec, impl.videoStream, frame, error);
}

bool VideoWriter::writeAudio(const float* samples, std::uint64_t frames, std::string* error) {
  Impl& impl = *impl_;
  constexpr std::uint64_t kChunk = 1 << 16;
  while (frames > 0) {
    const std::uint64_t chunk = std::min(frames, kChunk);
    if (!impl.convertAudio(samples, static_cast<int>(chunk), error)) return false;
    if (!impl.drainFifo(false, error)) return false;
    samples += chunk * static_cast<std::uint64_t>(impl.settings.audioChannels);
    frames -= chunk;
  }
  return true;
}

bool VideoWriter::finish(std::string* error) {
  Impl& impl = *impl_;
  if (!impl.convertAudio(nullptr, 0, error) || !impl.drainFifo(true, error) ||
      !impl.encode(impl.audioCodec, impl.audioStream, nullptr, error) ||
      !impl.encode(impl.videoCodec, impl.videoStream, nullptr, error)) {
    return false;
  }
  const int trailer = av_write_trailer(impl.format);
  if (trailer < 0) return impl.fail(trailer, "cannot write the file", error);
  if (impl.format->pb->error < 0) return impl.fail(impl.format->pb->error, "cannot write the file", error);
  const int closed = avio_closep(&impl.format->pb);
  if (closed < 0) return impl.fail(closed, "cannot write the file", error);
  return true;
}

}  // namespace video
