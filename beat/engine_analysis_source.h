#pragma once
// AnalysisSource over one stream of an audio engine.

#include "audio/engine.h"
#include "beat/analysis_source.h"

namespace beat {

class EngineAnalysisSource final : public AnalysisSource {
 public:
  // The source owns neither the engine nor the stream; the engine outlives it. Any thread;
  // each instance used by one thread.
  EngineAnalysisSource(audio::Engine& engine, audio::Handle stream)
      : engine_(engine), stream_(stream) {}

  bool readSpectrum(float* frame) override;
  std::uint64_t positionBytes() override;
  std::uint64_t lengthBytes() override;
  double bytesToSeconds(std::uint64_t positionBytes) override;

  audio::Handle stream() const { return stream_; }

 private:
  audio::Engine& engine_;
  audio::Handle stream_;
};

}  // namespace beat
