#pragma once
// The track's audio for the output file: opened and decoded as the engine's stream is (the same
// untrusted-file rules, the same samples the analysis hears), handed to the writer in step
// with the frames so that little is held in memory. It lasts exactly the track's length, as
// the window's playback does: a file that decodes short of it, or whose tail cannot be read,
// goes on in silence to the length.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/track_file.h"
#include "video/video_writer.h"

namespace video {

class TrackAudio {
 public:
  // Returns nullptr and sets *errorCode (an audio::ErrorCode) when the file cannot be opened or
  // its decoder cannot start.
  static std::unique_ptr<TrackAudio> open(const std::filesystem::path& path, int* errorCode);
  // The same for a track opened already: a decoder of its own on the file (the track need
  // not outlive it).
  static std::unique_ptr<TrackAudio> open(const audio::TrackFile& track, int* errorCode);

  int rateHz() const { return rateHz_; }
  int channels() const { return channels_; }
  // The frames it writes in all: the track's length.
  std::uint64_t lengthFrames() const { return lengthFrames_; }

  // Only the track's frames [first, end) go to the writer: those before are decoded and let
  // go, those after never written. Before the first feedUntil.
  void clip(std::uint64_t first, std::uint64_t end) {
    clipFirst_ = first;
    clipEnd_ = end;
  }

  // Writes frames until the track's first frameTarget frames have been passed (written, or
  // before the clip) or the track's length or the clip's end has. false, with *error set,
  // when the writer fails.
  bool feedUntil(std::uint64_t frameTarget, VideoWriter& writer, std::string* error);

  // The track's frames passed so far, those before a clip counted.
  std::uint64_t framesWritten() const { return framesWritten_; }
  bool ended() const { return ended_; }
  // Frames written as silence because they did not decode.
  std::uint64_t silentFrames() const { return frames_->silentFrames(); }

 private:
  TrackAudio(std::unique_ptr<audio::TrackFrames> frames, int rateHz, int channels,
             std::uint64_t lengthFrames)
      : frames_(std::move(frames)), rateHz_(rateHz), channels_(channels), lengthFrames_(lengthFrames) {}
  std::unique_ptr<audio::TrackFrames> frames_;
  int rateHz_;
  int channels_;
  std::uint64_t lengthFrames_;
  std::vector<float> pending_;     // taken, not yet written, from pendingStart_ (frames)
  std::uint64_t pendingStart_ = 0;
  std::uint64_t pendingFrames_ = 0;
  std::uint64_t framesWritten_ = 0;
  std::uint64_t clipFirst_ = 0;
  std::uint64_t clipEnd_ = ~std::uint64_t{0};
  bool ended_ = false;
};

}  // namespace video
