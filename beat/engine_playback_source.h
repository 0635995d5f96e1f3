#pragma once
// PlaybackSource over one stream of the audio engine.

#include "audio/engine.h"
#include "beat/playback_source.h"

namespace beat {

class EnginePlaybackSource final : public PlaybackSource {
 public:
  // The source does not own the stream. Any thread; each instance used by one thread.
  explicit EnginePlaybackSource(audio::Handle stream) : stream_(stream) {}

  bool readSpectrum(float* frame) override;
  std::uint64_t positionBytes() override;
  std::uint64_t lengthBytes() override;
  double bytesToSeconds(std::uint64_t positionBytes) override;

  audio::Handle stream() const { return stream_; }

 private:
  audio::Handle stream_;
};

}  // namespace beat
