/*
 * Opens a track through a chain of file, input and decoder, then passes decoded blocks to a
 * VideoWriter on demand. One block is kept between calls, so a call may stop partway through it
 * and the next resumes there. Targets are running totals, not amounts to add.
 */
#include "video/track_audio.h"

#include <algorithm>

#include "audio/engine.h"
#include "audio/media_input.h"

namespace video {

std::unique_ptr<TrackAudio> TrackAudio::open(const std::filesystem::path& path, int* errorCode) {
  std::shared_ptr<audio::AudioFile> file;
  std::unique_ptr<audio::MediaInput> input;
  std::unique_ptr<audio::AudioDecoder> decoder;
  *errorCode = audio::AudioFile::open(path, &file);
  // A step runs only if the one before it succeeded, so the first error code is the one the caller
  // sees.
  if (*errorCode == audio::kOk) *errorCode = audio::MediaInput::open(file, &input);
  if (*errorCode == audio::kOk) *errorCode = audio::AudioDecoder::open(std::move(input), &decoder);
  if (*errorCode != audio::kOk) return nullptr;
  return std::unique_ptr<TrackAudio>(new TrackAudio(std::move(decoder)));
}

bool TrackAudio::feedUntil(std::uint64_t frameTarget, VideoWriter& writer, std::string* error) {
  const auto channels = static_cast<std::uint64_t>(decoder_->channels());
  while (framesWritten_ < frameTarget) {
    if (pendingStart_ == pendingFrames_) {
      if (ended_) return true;
      pendingStart_ = 0;
      pendingFrames_ = 0;
      const audio::AudioDecoder::Result result = decoder_->next(&pending_, &pendingFrames_);
      if (result == audio::AudioDecoder::Result::kUnreadable) {
        return *error = "the rest of the track cannot be decoded", false;
      }
      if (result == audio::AudioDecoder::Result::kEnd) {
        ended_ = true;
        pendingFrames_ = 0;
        return true;
      }
      // Back to the test above, so a block of zero frames leads to another decoder call.
      continue;
    }
    // With 1152 frames pending and 1000 still wanted, 1000 are written and 152 wait for the next
    // call.
    const std::uint64_t frames =
        std::min(pendingFrames_ - pendingStart_, frameTarget - framesWritten_);
    if (!writer.writeAudio(pending_.data() + pendingStart_ * channels, frames, error)) {
      return false;
    }
    pendingStart_ += frames;
    framesWritten_ += frames;
  }
  return true;
}

}  // namespace video
