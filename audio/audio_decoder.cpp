#include "audio/audio_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include "audio/engine.h"
#include "audio/media_input.h"

namespace audio {

namespace {
constexpr std::int64_t kMaxFrameSamples = 1 << 20;  // per channel, per decoded frame
}

bool decodedFrameFits(std::int64_t samples, std::int64_t channels, std::int64_t bytesPerSample,
                      std::size_t maxBytes) {
  if (samples < 1 || channels < 1 || bytesPerSample < 1) return false;
  const auto max = static_cast<unsigned __int128>(maxBytes);
  return static_cast<unsigned __int128>(samples) * static_cast<unsigned __int128>(channels) *
             static_cast<unsigned __int128>(bytesPerSample) <= max;
}

int AudioDecoder::getFrameBuffer(AVCodecContext* codec, AVFrame* frame, int flags) {
  const auto* decoder = static_cast<const AudioDecoder*>(codec->opaque);
  const int bytesPerSample = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
  if (!decodedFrameFits(frame->nb_samples, frame->ch_layout.nb_channels, bytesPerSample,
                        decoder->maxFrameBytes_)) {
    return AVERROR(ENOMEM);
  }
  return avcodec_default_get_buffer2(codec, frame, flags);
}

int AudioDecoder::open(std::unique_ptr<MediaInput> input, std::unique_ptr<AudioDecoder>* out,
                       std::size_t maxFrameBytes) {
  std::unique_ptr<AudioDecoder> decoder(new AudioDecoder);
  decoder->maxFrameBytes_ = maxFrameBytes;
  const AVStream* stream = input->stream();
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return kErrorFileFormat;
  decoder->codec_ = avcodec_alloc_context3(codec);
  decoder->packet_ = av_packet_alloc();
  decoder->frame_ = av_frame_alloc();
  if (!decoder->codec_ || !decoder->packet_ || !decoder->frame_) return kErrorMemory;
  if (avcodec_parameters_to_context(decoder->codec_, stream->codecpar) < 0) return kErrorFileFormat;
  decoder->codec_->pkt_timebase = stream->time_base;
  decoder->codec_->thread_count = 1;
  decoder->codec_->max_samples = kMaxFrameSamples;
  // Every decoded frame's buffer comes through the stream's own cap.
  decoder->codec_->opaque = decoder.get();
  decoder->codec_->get_buffer2 = &AudioDecoder::getFrameBuffer;
  if (avcodec_open2(decoder->codec_, codec, nullptr) < 0) return kErrorFileFormat;
  decoder->rateHz_ = input->rateHz();
  decoder->channels_ = input->channels();
  decoder->input_ = std::move(input);
  *out = std::move(decoder);
  return kOk;
}

AudioDecoder::~AudioDecoder() {
  // These calls accept null pointers, so a decoder that open gave up halfway is freed the same
  // way. input_ is destroyed after this body.
  swr_free(&converter_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&codec_);
}

AudioDecoder::Result AudioDecoder::next(std::vector<float>* samples, std::uint64_t* frames) {
  constexpr int kMaxFailedFrames = 16;  // failed receives in a row before feeding a packet
  int failedFrames = 0;
  for (;;) {
    const int received = avcodec_receive_frame(codec_, frame_);
    if (received >= 0) {
      const std::int64_t timestamp = frame_->best_effort_timestamp;
      const bool ok = convert(frame_, samples, frames);
      av_frame_unref(frame_);
      if (!ok || *frames == 0) continue;
      const std::uint64_t firstCounted = countedFrames_;
      countedFrames_ += *frames;
      if (seeking_ && !cutToSeekFrame(timestamp, firstCounted, samples, frames)) continue;
      return Result::kFrames;
    }
    if (received == AVERROR_EOF) return endResult_;
    if (received != AVERROR(EAGAIN)) ++failedPackets_;
    if (received != AVERROR(EAGAIN) && ++failedFrames < kMaxFailedFrames) continue;
    failedFrames = 0;
    if (flushing_) return endResult_;

    if (!packetPending_) {
      const MediaInput::PacketResult read = input_->readPacket(packet_);
      if (read != MediaInput::PacketResult::kPacket) {
        endResult_ = read == MediaInput::PacketResult::kEnd ? Result::kEnd : Result::kUnreadable;
        flushing_ = true;
        avcodec_send_packet(codec_, nullptr);
        continue;
      }
      packetPending_ = true;
    }
    const int sent = avcodec_send_packet(codec_, packet_);
    if (sent == AVERROR(EAGAIN)) continue;  // frames to take first; the packet waits
    packetPending_ = false;
    const std::int64_t lostFrames =
        packet_->duration > 0
            ? av_rescale_q(packet_->duration, input_->stream()->time_base, AVRational{1, rateHz_})
            : 0;
    const std::int64_t packetTimestamp = packet_->pts;
    av_packet_unref(packet_);
    if (sent < 0) ++failedPackets_;
    if (sent < 0 && lostFrames > 0 && lostFrames <= kMaxFrameSamples) {
      // Corrupt packet: keep the timeline by standing in silence for it.
      samples->assign(static_cast<std::size_t>(lostFrames) * static_cast<std::size_t>(channels_), 0.0f);
      *frames = static_cast<std::uint64_t>(lostFrames);
      const std::uint64_t firstCounted = countedFrames_;
      countedFrames_ += *frames;
      if (seeking_ && !cutToSeekFrame(packetTimestamp, firstCounted, samples, frames)) continue;
      return Result::kFrames;
    }
  }
}

std::uint64_t AudioDecoder::damagedPackets() const { return failedPackets_ + input_->skippedReadErrors(); }

bool AudioDecoder::seekTo(std::uint64_t frame) {
  const AVStream* stream = input_->stream();
  const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  const std::int64_t target =
      start + av_rescale_q(static_cast<std::int64_t>(frame), AVRational{1, rateHz_}, stream->time_base);
  seekFrame_ = frame;
  if (av_seek_frame(input_->format(), input_->streamIndex(), target, AVSEEK_FLAG_BACKWARD) < 0) {
    // Decoded and counted from where it stands, cut at the frame.
    byTimestamp_ = false;
    seeking_ = frame > countedFrames_;
    return false;
  }
  byTimestamp_ = true;
  avcodec_flush_buffers(codec_);
  swr_free(&converter_);  // nothing it holds belongs after the seek
  if (packetPending_) av_packet_unref(packet_);
  packetPending_ = false;
  flushing_ = false;
  endResult_ = Result::kEnd;
  seeking_ = frame > 0;
  return true;
}

bool AudioDecoder::cutToSeekFrame(std::int64_t timestamp, std::uint64_t countedFrame,
                                  std::vector<float>* samples, std::uint64_t* frames) {
  const AVStream* stream = input_->stream();
  std::int64_t first = static_cast<std::int64_t>(countedFrame);
  if (byTimestamp_) {
    // Without a timestamp the first frame after the seek is taken for the target.
    if (timestamp == AV_NOPTS_VALUE) {
      seeking_ = false;
      return true;
    }
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    first = av_rescale_q(timestamp - start, stream->time_base, AVRational{1, rateHz_});
  }
  const auto target = static_cast<std::int64_t>(seekFrame_);
  const std::int64_t end = first + static_cast<std::int64_t>(*frames);
  if (end <= target) return false;  // wholly before the target: dropped
  seeking_ = false;
  if (first < target) {
    const auto cut = static_cast<std::uint64_t>(target - first);
    const auto channels = static_cast<std::size_t>(channels_);
    samples->erase(samples->begin(), samples->begin() + static_cast<std::ptrdiff_t>(cut * channels));
    *frames -= cut;
  }
  return true;
}

bool AudioDecoder::convert(const AVFrame* frame, std::vector<float>* samples, std::uint64_t* frames) {
  *frames = 0;
  if (frame->nb_samples <= 0 || frame->sample_rate <= 0) return false;
  const int inChannels = frame->ch_layout.nb_channels;
  if (inChannels < 1 || inChannels > kMaxChannels) return false;
  if (!converter_ || converterFormat_ != frame->format || converterRateHz_ != frame->sample_rate ||
      converterChannels_ != inChannels) {
    // Frames may change format, rate or channel count in mid-stream. Only the input side of the
    // new converter follows; the output keeps rateHz_ and channels_.
    swr_free(&converter_);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, channels_);
    AVChannelLayout inLayout{};
    // Same count: the same layout on both sides, so nothing is remixed.
    if (inChannels == channels_) {
      av_channel_layout_copy(&inLayout, &outLayout);
    } else {
      av_channel_layout_default(&inLayout, inChannels);
    }
    const int made = swr_alloc_set_opts2(&converter_, &outLayout, AV_SAMPLE_FMT_FLT, rateHz_,
                                         &inLayout, static_cast<AVSampleFormat>(frame->format),
                                         frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (made < 0 || swr_init(converter_) < 0) {
      swr_free(&converter_);
      return false;
    }
    // Stored only after swr_init succeeds. A failure leaves converter_ null, so the next frame
    // tries again.
    converterFormat_ = frame->format;
    converterRateHz_ = frame->sample_rate;
    converterChannels_ = inChannels;
  }
  // An upper bound that includes samples buffered in the converter; the vector is cut below to
  // what was really written.
  const int capacity = swr_get_out_samples(converter_, frame->nb_samples);
  if (capacity <= 0) return false;
  samples->resize(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(channels_));
  std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(samples->data())};
  const int converted =
      swr_convert(converter_, outPlanes, capacity,
                  const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
  // Zero means the converter has kept the input for later, and next goes on to the following
  // frame.
  if (converted <= 0) return false;
  samples->resize(static_cast<std::size_t>(converted) * static_cast<std::size_t>(channels_));
  // Damaged frames can decode far beyond full scale, and float files can hold NaN or
  // infinities; everything downstream relies on samples in -1..1. NaN becomes silence.
  for (float& x : *samples) x = x >= -1.0f ? (x <= 1.0f ? x : 1.0f) : (x < -1.0f ? -1.0f : 0.0f);
  *frames = static_cast<std::uint64_t>(converted);
  return true;
}

}  // namespace audio
