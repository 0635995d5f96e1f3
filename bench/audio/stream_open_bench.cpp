// Stream creation for 10-minute files: it reads headers and walks packets, never decodes all.
#include <benchmark/benchmark.h>

#include <chrono>

#include "audio/engine.h"
#include "bench/audio/bench_files.h"

namespace {

// In seconds; benchFile shortens it in a smoke run.
constexpr int kTenMinutes = 600;

void openStream(benchmark::State& state, const std::string& name, const std::string& arguments) {
  const auto path = audio_bench::benchFile(name, kTenMinutes, arguments);
  if (path.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  for (auto _ : state) {
    audio::Engine engine;
    engine.init(audio::kSilentDevice, 44100, 0);
    const auto start = std::chrono::steady_clock::now();
    const audio::Handle handle = engine.streamCreateFile(path, 0, 0, audio::kStreamDefault);
    const auto end = std::chrono::steady_clock::now();
    if (handle == 0) state.SkipWithError("stream creation failed");
    benchmark::DoNotOptimize(engine.channelGetLength(handle, audio::kPosByte));
    engine.free();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

BENCHMARK_CAPTURE(openStream, Mp3WithXing, "tenmin-xing.mp3", "-ac 2 -c:a libmp3lame -b:a 192k")
    ->UseManualTime()->Unit(benchmark::kMillisecond);
// Same codec and bit rate as the case above, but no Xing header gives the frame count up front.
BENCHMARK_CAPTURE(openStream, Mp3WithoutXing, "tenmin-noxing.mp3",
                  "-ac 2 -c:a libmp3lame -b:a 192k -write_xing 0")
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openStream, Mp3Vbr, "tenmin-vbr.mp3", "-ac 2 -c:a libmp3lame -q:a 2")
    ->UseManualTime()->Unit(benchmark::kMillisecond);
// Same name and arguments as the WAV in read_bench.cpp, so both programs can use one file.
BENCHMARK_CAPTURE(openStream, Wav, "tenmin.wav", "-ac 2 -c:a pcm_s16le")
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openStream, Flac, "tenmin.flac", "-ac 2 -c:a flac")
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openStream, OggVorbis, "tenmin.ogg", "-ac 2 -c:a libvorbis")
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openStream, Opus, "tenmin.opus", "-ac 2 -c:a libopus")
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openStream, AacM4a, "tenmin.m4a", "-ac 2 -c:a aac")
    ->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
