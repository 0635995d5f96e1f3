#pragma once
// The track's audio for the output file: decoded by the engine's own decoder (the same
// untrusted-file rules, the same samples the analysis hears), handed to the writer in step
// with the frames so that little is held in memory.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_decoder.h"
#include "video/video_writer.h"

namespace video {

class TrackAudio {
 public:
  // Returns nullptr and sets *errorCode (an audio::ErrorCode) when the file cannot be decoded.
  static std::unique_ptr<TrackAudio> open(const std::filesystem::path& path, int* errorCode);

  int rateHz() const { return decoder_->rateHz(); }
  int channels() const { return decoder_->channels(); }

  // Writes decoded frames until frameTarget frames in all have been written or the track has
  // ended. false, with *error set, when the writer fails or the rest of the file is unreadable.
  bool feedUntil(std::uint64_t frameTarget, VideoWriter& writer, std::string* error);

  std::uint64_t framesWritten() const { return framesWritten_; }
  bool ended() const { return ended_; }

 private:
  explicit TrackAudio(std::unique_ptr<audio::AudioDecoder> decoder)
      : decoder_(std::move(decoder)) {}
  std::unique_ptr<audio::AudioDecoder> decoder_;
  std::vector<float> pending_;     // decoded, not yet written, from pendingStart_ (frames)
  std::uint64_t pendingStart_ = 0;
  std::uint64_t pendingFrames_ = 0;
  std::uint64_t framesWritten_ = 0;
  bool ended_ = false;
};

}  // namespace video
