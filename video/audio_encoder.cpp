#include "video/audio_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

#include "video/stream_encoding.h"

namespace video {

struct AudioEncoder::Impl {
  Container container = Container::kMp4;
  int inputRateHz = 44100;
  int channels = 2;
  AVFormatContext* format = nullptr;  // the writer's, not owned
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwrContext* resampler = nullptr;
  AVAudioFifo* fifo = nullptr;
  std::vector<std::uint8_t*> convertedPlanes;
  int convertedCapacity = 0;
  std::int64_t samplesSent = 0;  // to the encoder, at its rate

  ~Impl() {
    avcodec_free_context(&codec);
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&resampler);
    if (fifo) av_audio_fifo_free(fifo);
    if (!convertedPlanes.empty()) av_freep(&convertedPlanes[0]);
  }

  bool open(const AudioEncoderSettings& settings, std::string* error) {
    const ContainerSpec& spec = specOf(container);
    const AVCodec* encoder = avcodec_find_encoder_by_name(spec.audioEncoder);
    if (!encoder) return *error = std::string("no ") + spec.audioEncoder + " encoder", false;
    stream = avformat_new_stream(format, nullptr);
    codec = avcodec_alloc_context3(encoder);
    packet = av_packet_alloc();
    if (!stream || !codec || !packet) return *error = "out of memory", false;

    int rateHz = settings.rateHz;
    const int* rates = encoder->supported_samplerates;
    if (rates) {
      bool supported = false;
      for (const int* r = rates; *r != 0; ++r) supported = supported || *r == rateHz;
      if (!supported) rateHz = 48000;
    }
    AVSampleFormat sampleFormat =
        encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    if (container == Container::kMkv) {
      // 24-bit samples in 32-bit words, the low byte zero: FLAC stores the 24 bits.
      const bool deep = settings.bits > 16;
      sampleFormat = deep ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
      codec->bits_per_raw_sample = deep ? 24 : 16;
    }
    codec->sample_rate = rateHz;
    codec->sample_fmt = sampleFormat;
    av_channel_layout_default(&codec->ch_layout, channels);
    codec->time_base = AVRational{1, rateHz};
    const std::int64_t bitRate = spec.audioBitRate + spec.audioBitRatePerChannel * channels;
    if (bitRate > 0) codec->bit_rate = bitRate;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // FFmpeg's own AAC coder swaps noise-like bands (cymbals, breath) for made-up noise: a
    // saving for low rates, but at ours it can afford the real waveform, and the made-up noise
    // differs between channels, which blurs the surround image.
    AVDictionary* options = nullptr;
    if (std::strcmp(encoder->name, "aac") == 0) av_dict_set(&options, "aac_pns", "0", 0);
    const int opened = avcodec_open2(codec, encoder, &options);
    av_dict_free(&options);
    if (opened < 0) return ffmpegFailure(opened, "cannot open the audio encoder", error);
    const int copied = avcodec_parameters_from_context(stream->codecpar, codec);
    if (copied < 0) return ffmpegFailure(copied, "cannot open the audio encoder", error);
    stream->time_base = codec->time_base;
    stream->disposition = AV_DISPOSITION_DEFAULT;

    AVChannelLayout inputLayout;
    av_channel_layout_default(&inputLayout, channels);
    const int made = swr_alloc_set_opts2(&resampler, &codec->ch_layout, sampleFormat, rateHz,
                                         &inputLayout, AV_SAMPLE_FMT_FLT, inputRateHz, 0, nullptr);
    av_channel_layout_uninit(&inputLayout);
    if (made < 0 || swr_init(resampler) < 0) return *error = "cannot convert the audio", false;
    fifo = av_audio_fifo_alloc(sampleFormat, channels, 4096);
    frame = av_frame_alloc();
    if (!fifo || !frame) return *error = "out of memory", false;
    return true;
  }

  // WebM signals Opus's pre-roll as codec delay, which players subtract from the audio's
  // times; left negative, libavformat would shift every stream, the video after the audio.
  bool encode(const AVFrame* input, std::string* error) {
    const std::int64_t shift = container == Container::kWebm ? codec->initial_padding : 0;
    return encodeIntoStream(format, stream, codec, packet, input, shift, error);
  }

  int frameSize() const {
    const bool variable = codec->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    return variable || codec->frame_size <= 0 ? 4096 : codec->frame_size;
  }

  // Encodes whole encoder frames from the FIFO; with last, the remainder too.
  bool drainFifo(bool last, std::string* error) {
    const int size = frameSize();
    while (av_audio_fifo_size(fifo) >= size || (last && av_audio_fifo_size(fifo) > 0)) {
      const int available = std::min(av_audio_fifo_size(fifo), size);
      const bool smallLast = codec->codec->capabilities &
                             (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
      const int samples = smallLast ? available : size;
      av_frame_unref(frame);
      frame->nb_samples = samples;
      frame->format = codec->sample_fmt;
      frame->sample_rate = codec->sample_rate;
      av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
      const int allocated = av_frame_get_buffer(frame, 0);
      if (allocated < 0) return ffmpegFailure(allocated, "cannot allocate a frame", error);
      if (samples > available) {
        av_samples_set_silence(frame->extended_data, available, samples - available,
                               codec->ch_layout.nb_channels, codec->sample_fmt);
      }
      const int read =
          av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), available);
      if (read != available) {
        return ffmpegFailure(read < 0 ? read : AVERROR_BUG, "cannot encode", error);
      }
      frame->pts = samplesSent;
      samplesSent += samples;
      if (!encode(frame, error)) return false;
    }
    return true;
  }

  // Converts frames (nullptr: the resampler's tail) into the FIFO.
  bool convert(const float* samples, int frames, std::string* error) {
    // At least one frame of room, so the buffer exists even for a flush before any audio.
    const int room = std::max(1, swr_get_out_samples(resampler, frames));
    if (room > convertedCapacity) {
      if (!convertedPlanes.empty()) av_freep(&convertedPlanes[0]);
      convertedPlanes.assign(static_cast<std::size_t>(channels), nullptr);
      int lineSize = 0;
      if (av_samples_alloc(convertedPlanes.data(), &lineSize, channels, room, codec->sample_fmt,
                           0) < 0) {
        convertedPlanes.clear();
        convertedCapacity = 0;
        return *error = "out of memory", false;
      }
      convertedCapacity = room;
    }
    const auto* input = reinterpret_cast<const std::uint8_t*>(samples);
    const int converted = swr_convert(resampler, convertedPlanes.data(), convertedCapacity,
                                      samples ? &input : nullptr, frames);
    if (converted < 0) return ffmpegFailure(converted, "cannot convert the audio", error);
    if (av_audio_fifo_write(fifo, reinterpret_cast<void**>(convertedPlanes.data()), converted) <
        converted) {
      return *error = "out of memory", false;
    }
    return true;
  }
};

std::unique_ptr<AudioEncoder> AudioEncoder::open(AVFormatContext* format, Container container,
                                                 const AudioEncoderSettings& settings,
                                                 std::string* error) {
  std::unique_ptr<AudioEncoder> encoder(new AudioEncoder);
  encoder->impl_ = std::make_unique<Impl>();
  Impl& impl = *encoder->impl_;
  impl.container = container;
  impl.inputRateHz = settings.rateHz;
  impl.channels = settings.channels;
  impl.format = format;
  if (!impl.open(settings, error)) return nullptr;
  return encoder;
}

AudioEncoder::~AudioEncoder() = default;

int AudioEncoder::rateHz() const { return impl_->codec->sample_rate; }

bool AudioEncoder::write(const float* samples, std::uint64_t frames, std::string* error) {
  Impl& impl = *impl_;
  constexpr std::uint64_t kChunk = 1 << 16;
  while (frames > 0) {
    const std::uint64_t chunk = std::min(frames, kChunk);
    if (!impl.convert(samples, static_cast<int>(chunk), error)) return false;
    if (!impl.drainFifo(false, error)) return false;
    samples += chunk * static_cast<std::uint64_t>(impl.channels);
    frames -= chunk;
  }
  return true;
}

bool AudioEncoder::finish(std::string* error) {
  Impl& impl = *impl_;
  return impl.convert(nullptr, 0, error) && impl.drainFifo(true, error) &&
         impl.encode(nullptr, error);
}

}  // namespace video
