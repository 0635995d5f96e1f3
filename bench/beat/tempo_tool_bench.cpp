// ringbeat-tempo on a generated 10-minute file (44.1 kHz stereo 16-bit, clicks at 120 BPM over
// low noise): wall time and the speed-up over real time, for the tool as a child process and
// for the same scan in this process. Also one worker pass (sleep excluded) on that file through
// the engine, whose two spectrum reads per pass the direct-source benchmark leaves out.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/analysis_pass.h"
#include "audio/engine.h"
#include "audio/test_clock.h"
#include "beat/beat_detector.h"
#include "beat/engine_playback_source.h"
#include "beat/tempo_scan.h"
#include "tests/beat/click_track.h"

namespace {

constexpr double kTrackSeconds = 600.0;
constexpr int kRateHz = 44100;

const std::filesystem::path& tenMinuteFile() {
  static const std::filesystem::path path = [] {
    auto file = std::filesystem::temp_directory_path() /
                ("ringbeat-bench-" + std::to_string(::getpid()) + "-10min.wav");
    std::vector<std::int16_t> mono = beat::testing::clickTrack(120, kTrackSeconds, kRateHz);
    std::vector<std::int16_t> stereo(mono.size() * 2);
    std::uint32_t noise = 1;
    for (std::size_t i = 0; i < mono.size(); ++i) {
      noise = noise * 1664525u + 1013904223u;
      const auto floor = static_cast<std::int16_t>(static_cast<std::int32_t>(noise >> 24) - 128);
      stereo[2 * i] = stereo[2 * i + 1] = static_cast<std::int16_t>(mono[i] + floor);
    }
    if (!beat::testing::writeWav(file, kRateHz, 2, stereo)) std::abort();
    return file;
  }();
  return path;
}

void reportSpeedUp(benchmark::State& state, double wallSeconds) {
  state.counters["speedUpOverRealTime"] = kTrackSeconds * static_cast<double>(state.iterations()) /
                                          wallSeconds;
}

void tempoToolProcess(benchmark::State& state) {
  const std::string command = std::string("'") + RINGBEAT_TEMPO_TOOL + "' '" +
                              tenMinuteFile().string() + "' >/dev/null";
  double wallSeconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("ringbeat-tempo failed");
      return;
    }
  }
  reportSpeedUp(state, wallSeconds);
}

int offlineEngine() {
  static const int started = beat::startOfflineEngine();
  return started;
}

void tempoScanInProcess(benchmark::State& state) {
  const int started = offlineEngine();
  if (started != audio::kOk) {
    state.SkipWithError(audio::errorText(started));
    return;
  }
  double wallSeconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t rows = 0;
    const beat::TempoScanResult result =
        beat::scanTempo(tenMinuteFile(), {}, [&rows](const beat::TempoRow&) { ++rows; });
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result.errorCode != audio::kOk) {
      state.SkipWithError(audio::errorText(result.errorCode));
      return;
    }
    state.counters["bpm"] = result.finalBpm;
    state.counters["passes"] = static_cast<double>(result.passes);
  }
  reportSpeedUp(state, wallSeconds);
}

void workerPassOnEngine(benchmark::State& state) {
  using namespace std::chrono_literals;
  constexpr auto kPassPeriod = 3300us;
  const int started = offlineEngine();
  if (started != audio::kOk) {
    state.SkipWithError(audio::errorText(started));
    return;
  }
  const audio::Handle stream =
      audio::streamCreateFile(tenMinuteFile(), 0, 0, audio::kStreamDefault);
  if (stream == 0 || !audio::channelPlay(stream, false)) {
    state.SkipWithError(audio::errorText(audio::errorGetCode()));
    return;
  }
  beat::EnginePlaybackSource source(stream);
  beat::TempoList list;
  beat::BandBeatFlags flags;
  analysis::AnalysisPass pass(
      source, [&] { return std::make_unique<beat::BeatDetector>(source, list, flags); },
      [](std::chrono::nanoseconds) {});
  const std::int64_t warmUpPasses = std::chrono::nanoseconds(std::chrono::minutes(state.range(0))) /
                                    kPassPeriod;
  for (std::int64_t i = 0; i < warmUpPasses; ++i) {
    audio::advanceClock(kPassPeriod);
    pass.detector().process();
  }
  for (auto _ : state) {
    // The clock step stands for the sleep; it is outside the measured work.
    state.PauseTiming();
    audio::advanceClock(kPassPeriod);
    state.ResumeTiming();
    pass.run();
  }
  state.counters["tempoValues"] = static_cast<double>(list.size());
}

BENCHMARK(workerPassOnEngine)->ArgName("minutes")->Arg(0)->Arg(9)->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(tempoToolProcess)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(tempoScanInProcess)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(tenMinuteFile());
  audio::free();
  return 0;
}
