#pragma once
// The output file: the video encoder (libx264 or libvpx-vp9), the audio encoder
// (audio_encoder.h) and the container's muxer (containers.h) turning read-back frames and
// decoded audio into one video file.
//
// Square pixels are signalled, both streams are flagged default, and the audio encoder's delay
// is written into the container (an edit list in the audio's own time scale, codec delay), so
// audio and video both start at 0. The video encoder's thread count is the caller's
// (video/render_sizing.h's for the CPUs the process may use, or what the user asked for): the same frames,
// samples and thread count give the same file on every run and every machine.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "video/containers.h"
#include "video/encoder_presets.h"
#include "video/frame_converter.h"
#include "video/subtitle_stream.h"

namespace video {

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
  std::string preset{kDefaultPreset};  // one of encoderPresets()
  // The video stream's layout (frameFormatFor): one with alpha only where the container
  // carries it.
  FrameFormat format = FrameFormat::kYuv420;
  // The video encoder's threads, 1..kMostEncoderThreads. x264's frames depend on it.
  int encoderThreads = 1;
  // The lyrics as a subtitle stream (by start, times in the file's own); none when empty.
  std::vector<SubtitleCue> subtitles;
};

// "encoder threads 15, preset medium" and, for VP9, its speed and tile columns, for --timings.
std::string encoderSettingsText(const WriterSettings& settings);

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
