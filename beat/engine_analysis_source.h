#pragma once
// AnalysisSource over one stream of the audio engine.

#include "audio/engine.h"
#include "beat/analysis_source.h"

namespace beat {

class EngineAnalysisSource final : public AnalysisSource {
 public:
  // The source does not own the stream. Any thread; each instance used by one thread.
  explicit EngineAnalysisSource(audio::Handle stream) : stream_(stream) {}

  bool readSpectrum(float* frame) override;
  std::uint64_t positionBytes() override;
  std::uint64_t lengthBytes() override;
  double bytesToSeconds(std::uint64_t positionBytes) override;

  audio::Handle stream() const { return stream_; }

 private:
  audio::Handle stream_;
};

}  // namespace beat
