#include "video/track_audio.h"

#include <algorithm>

#include "audio/audio_decoder.h"
#include "audio/engine.h"

namespace video {

std::unique_ptr<TrackAudio> TrackAudio::open(const std::filesystem::path& path, int* errorCode) {
  std::unique_ptr<audio::TrackFile> track;
  *errorCode = audio::TrackFile::open(path, &track);
  if (*errorCode != audio::kOk) return nullptr;
  return open(*track, errorCode);
}

std::unique_ptr<TrackAudio> TrackAudio::open(const audio::TrackFile& track, int* errorCode) {
  std::unique_ptr<audio::AudioDecoder> decoder;
  *errorCode = track.openDecoder(&decoder);
  if (*errorCode != audio::kOk) return nullptr;
  auto frames = std::make_unique<audio::TrackFrames>(std::move(decoder), track.channels(),
                                                     track.lengthFrames());
  return std::unique_ptr<TrackAudio>(
      new TrackAudio(std::move(frames), track.rateHz(), track.channels(), track.lengthFrames()));
}

bool TrackAudio::feedUntil(std::uint64_t frameTarget, VideoWriter& writer, std::string* error) {
  const auto channels = static_cast<std::uint64_t>(channels_);
  frameTarget = std::min(frameTarget, clipEnd_);
  while (framesWritten_ < frameTarget) {
    if (pendingStart_ == pendingFrames_) {
      if (ended_) return true;
      pendingStart_ = 0;
      pendingFrames_ = 0;
      if (!frames_->next(&pending_, &pendingFrames_)) {
        ended_ = true;
        return true;
      }
      continue;
    }
    std::uint64_t frames = std::min(pendingFrames_ - pendingStart_, frameTarget - framesWritten_);
    if (framesWritten_ < clipFirst_) {
      frames = std::min(frames, clipFirst_ - framesWritten_);  // before the clip: let go
    } else if (!writer.writeAudio(pending_.data() + pendingStart_ * channels, frames, error)) {
      return false;
    }
    pendingStart_ += frames;
    framesWritten_ += frames;
  }
  return true;
}

}  // namespace video
