#pragma once
// The output file: FFmpeg's encoders and muxers (libavcodec, libavformat, libswscale,
// libswresample) turning read-back frames and decoded audio into one video file.
//
// .mp4: H.264 (yuv420p) + AAC; .mkv: H.264 + FLAC (the source's bit depth, lossless);
// .webm: VP9 + Opus. Square pixels are signalled, both streams are flagged default, and the
// audio encoder's delay is written into the container (an edit list in the audio's own time
// scale, codec delay), so audio and video both start at 0. The encoders' thread counts follow
// the machine's core count and nothing else, so the same frames and samples give the same file
// on every run on one machine.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "video/yuv_planes.h"

namespace video {

enum class Container { kMp4, kMkv, kWebm };

// The container named by path's extension (case-insensitive), or nothing.
std::optional<Container> containerFor(const std::filesystem::path& path);

// "H.264 + AAC" and the like, for messages.
const char* codecNames(Container container);

struct WriterSettings {
  Container container = Container::kMp4;
  int widthPx = 1280;   // even, 16..8192
  int heightPx = 720;   // even, 16..8192
  int fps = 60;         // 1..1000
  int quality = -1;     // the video encoder's constant quality (x264 CRF 0..51, VP9 CRF 0..63);
                        // -1: the default, 23 for H.264, 32 for VP9
  int audioRateHz = 44100;  // the decoded track's own rate and channel count
  int audioChannels = 2;
  int audioBits = 16;       // the track's bit depth, 16 or 24: .mkv's FLAC keeps it
  // The song's tags ("title", "artist", "album", "date", "track"), written as the file's own.
  std::vector<std::pair<std::string, std::string>> tags;
  std::string preset = "medium";  // one of kPresetNames: x264's own, mapped to VP9's speeds
};

// The speed/size presets, fastest first, as x264 names them; nullptr-terminated.
extern const char* const kPresetNames[];

// true when name is one of kPresetNames.
bool isPreset(std::string_view name);

// Encoder threads for this machine: derived from its core count only. Any thread.
int encoderThreadsHere();

// "encoder threads 15, preset medium" and, for VP9, its speed and tile columns, for --timings.
std::string encoderSettingsText(const WriterSettings& settings);

// One read-back frame converted to the encoder's pixel format (planar YUV 4:2:0, BT.709
// limited range). Filled by a FrameConverter, consumed by VideoWriter::writeConverted; reusable.
class ConvertedFrame {
 public:
  ConvertedFrame();
  ~ConvertedFrame();
  ConvertedFrame(const ConvertedFrame&) = delete;
  ConvertedFrame& operator=(const ConvertedFrame&) = delete;

  // For drawing straight into the frame: makes it writable at widthPx x heightPx (planes of
  // its own on first use, and new ones while the encoder still holds the previous picture) and
  // gives its planes. false when out of memory.
  bool writablePlanes(int widthPx, int heightPx, YuvPlanes* planes);

 private:
  friend class FrameConverter;
  friend class VideoWriter;
  struct Frame;
  std::unique_ptr<Frame> frame_;
};

// RGBA to the encoder's format, single-threaded, so that several converters can run side by
// side on drawing threads. One thread at a time per converter.
class FrameConverter {
 public:
  // widthPx, heightPx: as in WriterSettings. nullptr with *error set when out of memory.
  static std::unique_ptr<FrameConverter> create(int widthPx, int heightPx, std::string* error);
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;

  // Converts widthPx x heightPx RGBA pixels, bottom row first, into *out (allocated on first
  // use). false with *error set on failure. Cost: one pass over the frame.
  bool convert(const std::uint8_t* rgba, ConvertedFrame* out, std::string* error);

 private:
  FrameConverter() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// AAC's bit rate for a channel count: about 96 kb/s a channel.
std::int64_t aacBitRate(int channels);

class VideoWriter {
 public:
  // Creates path (an existing file is replaced) and writes the header. Returns nullptr and sets
  // *error on failure; a file may have been created then, which the caller removes.
  static std::unique_ptr<VideoWriter> open(const std::filesystem::path& path,
                                           const WriterSettings& settings, std::string* error);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Encodes the next video frame: widthPx x heightPx RGBA pixels, bottom row first. Frames are
  // numbered 0, 1, ... in the order given.
  bool writeVideo(const std::uint8_t* rgba, std::string* error);

  // Encodes the next video frame, already converted (any thread's FrameConverter of this
  // size). The frame may be refilled as soon as this returns.
  bool writeConverted(ConvertedFrame& frame, std::string* error);

  // Encodes the next frames of audio: interleaved floats, -1..1, audioChannels per frame. A
  // 24-bit track's samples come through .mkv unchanged (a float holds 24 bits exactly).
  bool writeAudio(const float* samples, std::uint64_t frames, std::string* error);

  // Drains both encoders, writes the trailer and closes the file. Nothing may be written after.
  bool finish(std::string* error);

 private:
  VideoWriter() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace video
