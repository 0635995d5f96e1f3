#pragma once
// The output file's audio: the track's decoded samples resampled to the container's encoder
// (AAC, FLAC or Opus), cut into the encoder's frames and muxed.

#include <cstdint>
#include <memory>
#include <string>

#include "video/containers.h"

struct AVFormatContext;

namespace video {

struct AudioEncoderSettings {
  int rateHz = 44100;  // the decoded track's own rate and channel count
  int channels = 2;
  int bits = 16;  // the track's bit depth, 16 or 24: FLAC keeps it
};

class AudioEncoder {
 public:
  // Adds the audio stream to format (before its header is written) and opens container's
  // encoder at the track's rate where the encoder takes it, else at 48 kHz (Opus takes only
  // that). nullptr with *error set on failure.
  static std::unique_ptr<AudioEncoder> open(AVFormatContext* format, Container container,
                                            const AudioEncoderSettings& settings,
                                            std::string* error);
  ~AudioEncoder();
  AudioEncoder(const AudioEncoder&) = delete;
  AudioEncoder& operator=(const AudioEncoder&) = delete;

  // The encoder's sample rate, Hz.
  int rateHz() const;

  // Encodes the next frames: interleaved floats, -1..1, settings.channels per frame. A 24-bit
  // track's samples come through FLAC unchanged (a float holds 24 bits exactly).
  bool write(const float* samples, std::uint64_t frames, std::string* error);

  // Encodes what the resampler and the encoder still hold. Nothing may be written after.
  bool finish(std::string* error);

 private:
  AudioEncoder() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace video
