// The reads the analysis worker and the render loop make, on the manual clock, and a whole
// 10-minute file read the way the offline tempo tool does (as fast as the decoder allows).
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/engine.h"
#include "bench/audio/bench_files.h"

namespace {

constexpr int kTenMinutes = 600;

struct ManualStream {
  explicit ManualStream(const std::filesystem::path& path) {
    engine.init(audio::kSilentDevice, 44100, 0);
    handle = engine.streamCreateFile(path, 0, 0, audio::kStreamDefault);
    engine.channelPlay(handle, false);
  }
  audio::Engine engine{audio::Clock::kManual};
  audio::Handle handle = 0;
};

// False, with the case marked failed, when the file could not be made or opened.
bool usable(benchmark::State& state, const std::filesystem::path& path, audio::Handle handle) {
  if (path.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
  } else if (handle == 0) {
    state.SkipWithError("stream creation failed");
  } else {
    return true;
  }
  return false;
}

void spectrumRead(benchmark::State& state) {
  const auto path = audio_bench::benchFile("tenmin.wav", kTenMinutes, "-ac 2 -c:a pcm_s16le");
  ManualStream stream(path);
  if (!usable(state, path, stream.handle)) return;
  stream.engine.advanceClock(std::chrono::seconds(1));
  std::vector<float> bins(2048);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        stream.engine.channelGetData(stream.handle, bins.data(), audio::kDataFft4096));
  }
}
BENCHMARK(spectrumRead)->Unit(benchmark::kMicrosecond);

void levelRead(benchmark::State& state) {
  const auto path = audio_bench::benchFile("tenmin.wav", kTenMinutes, "-ac 2 -c:a pcm_s16le");
  ManualStream stream(path);
  if (!usable(state, path, stream.handle)) return;
  stream.engine.advanceClock(std::chrono::seconds(1));
  float levels[audio::kMaxChannels];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        stream.engine.channelGetLevelEx(stream.handle, levels, 0.05f, audio::kLevelRms));
  }
}
BENCHMARK(levelRead)->Unit(benchmark::kMicrosecond);

// One spectrum per 10 ms of audio through a whole file: the offline tool's access pattern.
void wholeFileSpectra(benchmark::State& state, const std::string& name, const std::string& args) {
  const auto path = audio_bench::benchFile(name, kTenMinutes, args);
  std::vector<float> bins(2048);
  for (auto _ : state) {
    ManualStream stream(path);
    if (!usable(state, path, stream.handle)) return;
    const std::uint64_t length = stream.engine.channelGetLength(stream.handle, audio::kPosByte);
    while (stream.engine.channelGetPosition(stream.handle, audio::kPosByte) < length) {
      stream.engine.advanceClock(std::chrono::milliseconds(10));
      stream.engine.channelGetData(stream.handle, bins.data(), audio::kDataFft4096);
    }
  }
  state.counters["audioSecondsPerSecond"] = benchmark::Counter(
      static_cast<double>(kTenMinutes) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(wholeFileSpectra, Mp3, "tenmin-xing.mp3", "-ac 2 -c:a libmp3lame -b:a 192k")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(wholeFileSpectra, Wav, "tenmin.wav", "-ac 2 -c:a pcm_s16le")
    ->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
