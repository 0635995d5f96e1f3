// The engine, the analysis worker and the frames together, in real time on the silent device's
// steady clock, as in the program: the worker on its own detached thread, frames composed on
// this one through a recording sink every 20 ms and reading the level from the engine. Run
// under TSan this is the suite's check that their sharing is race-free; in any build it checks
// that the worker ends the track on time and that its tempo reaches the frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "analysis/analysis_worker.h"
#include "audio/engine.h"
#include "analysis/engine_analysis_source.h"
#include "render/frame_composition.h"
#include "render/loudness_meter.h"
#include "analysis/visual_session.h"
#include "tests/support/audio_test_files.h"
#include "tests/support/recording_sink.h"

namespace hardening {
namespace {

constexpr int kRate = 44100;
constexpr double kTrackSeconds = 4.0;

// Milliseconds since start, as the window library's clock gives them to the frames.
int msSince(std::chrono::steady_clock::time_point start) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count());
}

TEST(ThreadsTogether, EngineWorkerAndFramesPlayATrackToItsEnd) {
  // A kick at 120 beats per minute over a quiet tone, stereo.
  test_support::TempDir dir;
  const auto signal = test_support::makeSignal(
      static_cast<std::uint64_t>(kTrackSeconds * kRate), 2, [](std::uint64_t f, int) {
        const double t = static_cast<double>(f) / kRate;
        const double kick = std::fmod(t, 0.5) < 0.06 ? 0.9 * std::sin(2 * std::numbers::pi * 80 * t) : 0.0;
        return static_cast<float>(kick + 0.1 * std::sin(2 * std::numbers::pi * 440 * t));
      });
  test_support::writeWav16(dir / "beat.wav", kRate, 2, signal);

  // As in the program: the engine, the source and the session are never freed, the worker never
  // joined.
  audio::Engine& engine = *new audio::Engine;
  ASSERT_TRUE(engine.init(audio::kSilentDevice, 44100, 0));
  const audio::Handle streamHandle =
      engine.streamCreateFile(dir / "beat.wav", 0, 0, audio::kStreamDefault);
  ASSERT_NE(streamHandle, 0u);
  ASSERT_TRUE(engine.channelPlay(streamHandle, false));
  const auto started = std::chrono::steady_clock::now();
  auto* session = new analysis::VisualSession(*new analysis::EngineAnalysisSource(engine, streamHandle),
                                            analysis::sleepRealTime);
  analysis::startAnalysisWorker(session->analysis);
  const analysis::AnalysisSession& analysed = session->analysis;

  test_support::RecordingSink sink;
  render::LoudnessMeter meter;
  render::FrameInputs inputs;
  int frames = 0;
  int framesWithTempo = 0;
  float loudest = 0.0f;
  const auto deadline = started + std::chrono::duration<double>(kTrackSeconds + 6.0);
  while (!analysed.trackEnded.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sink = test_support::RecordingSink{};
    inputs.elapsedMs = msSince(started);
    session->composeFrame(sink, inputs, 1280.0f, 720.0f);
    inputs.loudnessLevel = render::measureLoudness(meter, [&](float* levels, float seconds) {
      return engine.channelGetLevelEx(streamHandle, levels, seconds, audio::kLevelRms);
    });
    EXPECT_TRUE(sink.faults.empty()) << sink.faults.front();
    EXPECT_FALSE(sink.primitives.empty());
    ++frames;
    if (analysed.currentBpm.load() > 0) ++framesWithTempo;
    loudest = std::max(loudest, inputs.loudnessLevel);
  }
  const double endedAfter =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_TRUE(analysed.trackEnded.load()) << "the worker never saw the end";
  EXPECT_GE(endedAfter, kTrackSeconds - 0.05);
  EXPECT_LE(endedAfter, kTrackSeconds + 1.0);
  EXPECT_GT(frames, 50);
  EXPECT_GT(framesWithTempo, 0) << "no tempo reached the frames";
  EXPECT_GT(loudest, 1.0f) << "the frames never saw the level";
  // The worker goes on calling the engine after this; the engine answers it with an error.
  engine.free();
}

}  // namespace
}  // namespace hardening
