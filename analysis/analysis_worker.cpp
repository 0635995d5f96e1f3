#include "analysis/analysis_worker.h"

#include <thread>

#include "analysis/analysis_pass.h"
#include "analysis/shared_values.h"
#include "beat/beat_detector.h"
#include "beat/engine_playback_source.h"

void analysisWorker() {
  // Allocated once and never freed: the process may exit while this thread still runs.
  auto* source = new beat::EnginePlaybackSource(streamHandle);
  auto* pass = new analysis::AnalysisPass(
      *source, [] { return std::make_unique<beat::BeatDetector>(streamHandle); },
      [](std::chrono::nanoseconds pause) { std::this_thread::sleep_for(pause); });
  for (;;) pass->run();
}
