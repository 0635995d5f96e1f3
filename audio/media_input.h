#pragma once
// The only door through which the engine reads a file: the safe-open adapter over FFmpeg.
//
// The path is opened by us (a regular file only, never a FIFO or device), and FFmpeg reads that
// descriptor through our own I/O context, so a name such as "concat:a|b", "http://..." or
// "subfile,..." is only ever a file name. Only single-stream audio demuxers are allowed (see
// kAllowedDemuxers in the .cpp), nested resources are refused, and probing is bounded so a
// crafted header cannot make us probe for ever. The cap on FFmpeg's allocations is the
// program's (setUpFfmpeg, ffmpeg_setup.h); each decoder caps its own frames (audio_decoder.h).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

struct AVChannelLayout;
struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace audio {

// An open regular file, shared by every demuxer of one stream. Closes on destruction.
class AudioFile {
 public:
  // Returns kOk and sets *out, or kErrorFileOpen (missing, unreadable, not a regular file).
  static int open(const std::filesystem::path& path, std::shared_ptr<AudioFile>* out);
  ~AudioFile();
  AudioFile(const AudioFile&) = delete;
  AudioFile& operator=(const AudioFile&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

 private:
  AudioFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  int fd_;
  std::string name_;  // the file's base name, only a hint for format probing
};

// One demuxer over an AudioFile, positioned on its best audio stream.
class MediaInput {
 public:
  // Returns kOk and sets *out, or kErrorFileFormat (not audio, refused demuxer, no decoder),
  // kErrorMemory. Reads only headers (bounded probing). Any thread.
  static int open(std::shared_ptr<AudioFile> file, std::unique_ptr<MediaInput>* out);
  ~MediaInput();
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  AVFormatContext* format() const { return format_; }
  AVStream* stream() const;
  int streamIndex() const { return streamIndex_; }
  int rateHz() const;
  int channels() const;
  // A copy of the stream's channel layout; nullptr when out of memory.
  std::shared_ptr<const AVChannelLayout> channelLayout() const;
  // Bytes read from the file so far: tells a demuxer that makes progress from one that is stuck.
  std::int64_t bytesRead() const;

  enum class PacketResult { kPacket, kEnd, kUnreadable };
  // Next packet of the audio stream into packet (caller unrefs it). Read errors are skipped
  // while the demuxer still makes progress through the file; kUnreadable once it does not.
  PacketResult readPacket(AVPacket* packet);
  // Read errors readPacket skipped since opening.
  std::uint64_t skippedReadErrors() const { return skippedReadErrors_; }
  // The stream's length as its container's header states it, in frames: 0 when it states none
  // or FFmpeg only guessed it from the bit rate. A truncated file decodes short of it.
  std::uint64_t declaredFrames() const;

  // Largest packet the engine accepts; larger ones are dropped as corrupt.
  static constexpr int kMaxPacketBytes = 4 << 20;

 private:
  MediaInput() = default;
  struct Io;
  std::shared_ptr<AudioFile> file_;
  std::unique_ptr<Io> io_;
  AVFormatContext* format_ = nullptr;
  int streamIndex_ = -1;
  int errorsWithoutProgress_ = 0;
  std::uint64_t skippedReadErrors_ = 0;
  std::int64_t bytesAtLastError_ = -1;
};

}  // namespace audio
