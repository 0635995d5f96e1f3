#include "audio/media_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include "audio/engine.h"

namespace audio {

namespace {

// Demuxers that read one self-contained audio file and never open anything else. Left out on
// purpose: playlists and manifests (hls, dash, m3u, pls...), concat and other meta demuxers
// (concat, ffmetadata, tee), image and image-sequence demuxers (image2 and friends), network and
// device inputs, and general video containers that can reference other files (mpegts, avi...).
constexpr const char* kAllowedDemuxers =
    "wav,w64,aiff,flac,mp3,ogg,matroska,webm,mov,mp4,m4a,3gp,aac,wv,ape,caf,au,tta,mpc,mpc8,"
    "dsf,amr,ac3,eac3,dts,truehd,asf,voc,shn,tak,mlp,gsm,sbc,dfpwm";

constexpr int kIoBufferBytes = 64 * 1024;
constexpr std::int64_t kProbeBytes = 5'000'000;           // enough for large ID3 tags
constexpr std::int64_t kAnalyzeDurationUs = 5'000'000;    // 5 s of stream
constexpr int kMaxStreams = 64;
constexpr int kMaxRateHz = 768'000;

// Nested resources (playlist entries, references, segments) are never opened.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

}  // namespace

// ---- AudioFile ----

int AudioFile::open(const std::filesystem::path& path, std::shared_ptr<AudioFile>* out) {
  // O_NONBLOCK so that a FIFO or device cannot block the open; it is cleared for reading.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return kErrorFileOpen;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return kErrorFileOpen;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return kErrorFileOpen;
  }
  out->reset(new AudioFile(fd, path.filename().string()));
  return kOk;
}

AudioFile::~AudioFile() { ::close(fd_); }

// ---- MediaInput ----

// Reads the descriptor with pread at our own offset, so several inputs can share one file.
struct MediaInput::Io {
  int fd = -1;
  std::int64_t offset = 0;
  std::int64_t bytesRead = 0;
  AVIOContext* context = nullptr;

  static int readPacket(void* opaque, std::uint8_t* buffer, int size) {
    Io* io = static_cast<Io*>(opaque);
    for (;;) {
      const ssize_t n = ::pread(io->fd, buffer, static_cast<std::size_t>(size), io->offset);
      if (n > 0) {
        io->offset += n;
        io->bytesRead += n;
        return static_cast<int>(n);
      }
      if (n == 0) return AVERROR_EOF;
      if (errno != EINTR) return AVERROR(errno);
    }
  }

  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    Io* io = static_cast<Io*>(opaque);
    struct stat info {};
    if (::fstat(io->fd, &info) != 0) return AVERROR(errno);
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE: return info.st_size;
      case SEEK_SET: break;
      case SEEK_CUR: offset += io->offset; break;
      case SEEK_END: offset += info.st_size; break;
      default: return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    io->offset = offset;
    return offset;
  }
};

int MediaInput::open(std::shared_ptr<AudioFile> file, std::unique_ptr<MediaInput>* out) {
  std::unique_ptr<MediaInput> input(new MediaInput);
  input->file_ = std::move(file);
  input->io_ = std::make_unique<Io>();
  input->io_->fd = input->file_->fd();

  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (!buffer) return kErrorMemory;
  input->io_->context = avio_alloc_context(buffer, kIoBufferBytes, 0, input->io_.get(),
                                           &Io::readPacket, nullptr, &Io::seek);
  if (!input->io_->context) {
    av_free(buffer);
    return kErrorMemory;
  }

  AVFormatContext* format = avformat_alloc_context();
  if (!format) return kErrorMemory;
  format->pb = input->io_->context;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->io_open = &refuseNestedOpen;
  format->probesize = kProbeBytes;
  format->max_analyze_duration = kAnalyzeDurationUs;
  format->max_streams = kMaxStreams;
  format->protocol_whitelist = av_strdup("file");
  format->format_whitelist = av_strdup(kAllowedDemuxers);
  if (!format->protocol_whitelist || !format->format_whitelist) {
    avformat_free_context(format);
    return kErrorMemory;
  }
  // The name is only a probing hint; the custom I/O context means it is never opened.
  if (avformat_open_input(&format, input->file_->name().c_str(), nullptr, nullptr) < 0) {
    return kErrorFileFormat;  // avformat_open_input frees the context on failure
  }
  input->format_ = format;

  // Stream parameters; a failure here is fine as long as the audio stream is described.
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return kErrorFileFormat;
  const AVCodecParameters* params = format->streams[index]->codecpar;
  if (!avcodec_find_decoder(params->codec_id)) return kErrorFileFormat;
  if (params->sample_rate <= 0 || params->sample_rate > kMaxRateHz) return kErrorFileFormat;
  if (params->ch_layout.nb_channels < 1 || params->ch_layout.nb_channels > kMaxChannels) {
    return kErrorFileFormat;
  }
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
  }
  input->streamIndex_ = index;
  *out = std::move(input);
  return kOk;
}

MediaInput::~MediaInput() {
  if (format_) avformat_close_input(&format_);
  if (io_ && io_->context) {
    av_freep(&io_->context->buffer);
    avio_context_free(&io_->context);
  }
}

AVStream* MediaInput::stream() const { return format_->streams[streamIndex_]; }
int MediaInput::rateHz() const { return stream()->codecpar->sample_rate; }

std::uint64_t MediaInput::declaredFrames() const {
  const AVStream* audio = stream();
  if (audio->duration <= 0 || format_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return 0;
  return static_cast<std::uint64_t>(av_rescale_q(audio->duration, audio->time_base, AVRational{1, rateHz()}));
}
int MediaInput::channels() const { return stream()->codecpar->ch_layout.nb_channels; }

std::shared_ptr<const AVChannelLayout> MediaInput::channelLayout() const {
  auto* layout = new (std::nothrow) AVChannelLayout{};
  if (!layout) return nullptr;  // out of memory, as the header promises; never dereferenced
  if (av_channel_layout_copy(layout, &stream()->codecpar->ch_layout) < 0) {
    delete layout;
    return nullptr;
  }
  return std::shared_ptr<const AVChannelLayout>(layout, [](const AVChannelLayout* owned) {
    av_channel_layout_uninit(const_cast<AVChannelLayout*>(owned));
    delete owned;
  });
}
std::int64_t MediaInput::bytesRead() const { return io_->bytesRead; }

MediaInput::PacketResult MediaInput::readPacket(AVPacket* packet) {
  constexpr int kMaxErrorsWithoutProgress = 8;
  for (;;) {
    const int result = av_read_frame(format_, packet);
    if (result >= 0) {
      if (packet->stream_index == streamIndex_ && packet->size <= kMaxPacketBytes) {
        return PacketResult::kPacket;
      }
      av_packet_unref(packet);
      continue;
    }
    if (result == AVERROR_EOF) return PacketResult::kEnd;
    ++skippedReadErrors_;
    // A corrupt stretch: go on while the demuxer keeps moving through the file.
    if (bytesRead() != bytesAtLastError_) {
      bytesAtLastError_ = bytesRead();
      errorsWithoutProgress_ = 0;
    } else if (++errorsWithoutProgress_ >= kMaxErrorsWithoutProgress) {
      return PacketResult::kUnreadable;
    }
  }
}

}  // namespace audio
