// CPU cost of one frame's geometry (every vertex and colour of both figures, no GL), into a
// sink that only folds what it receives into a checksum.

#include <benchmark/benchmark.h>

#include <cmath>

#include "render/frame_composition.h"

namespace {

class ChecksumSink final : public render::FigureSink {
 public:
  double checksum = 0;
  long calls = 0;
  void begin(render::Primitive) override { ++calls; }
  void end() override { ++calls; }
  void color(float red, float green, float blue, float alpha) override {
    checksum += red + green + blue + alpha;
    ++calls;
  }
  void vertex(float x, float y) override {
    checksum += x - y;
    ++calls;
  }
  void pushMatrix() override { ++calls; }
  void popMatrix() override { ++calls; }
  void translate(float x, float y, float z) override { checksum += x + y + z; }
  void scale(float x, float y, float z) override { checksum += x + y + z; }
};

// A spectrum shaped like music: loud lows falling off towards the highs.
void fillSpectrum(render::DisplaySpectrum& spectrum) {
  for (int i = 0; i < render::kDisplaySpectrumValues; ++i) {
    spectrum[i].store(0.08f * std::exp(-i / 150.0f) + 0.005f * static_cast<float>(i % 5));
  }
}

void BM_FrameGeometry(benchmark::State& state) {
  static render::DisplaySpectrum spectrum{};
  fillSpectrum(spectrum);
  const std::atomic<int> bpm{120};
  ChecksumSink sink;
  // 20 ms frames at a loudness of 50 pixels, as a half-scale first channel gives.
  render::ManualFrameHost host(20, 50.0f);
  render::PictureState picture;
  for (auto _ : state) {
    render::composeFrame(picture, sink, {spectrum, bpm}, host.nextFrame(), 1280.0f, 720.0f);
  }
  benchmark::DoNotOptimize(sink.checksum);
  state.counters["sink_calls_per_frame"] =
      benchmark::Counter(static_cast<double>(sink.calls) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FrameGeometry)->Unit(benchmark::kMicrosecond);

void BM_DrawRings(benchmark::State& state) {
  static render::DisplaySpectrum spectrum{};
  fillSpectrum(spectrum);
  const std::atomic<int> bpm{120};
  ChecksumSink sink;
  render::RingState rings;
  for (auto _ : state) render::drawRings(rings, sink, {spectrum, bpm}, 30.0f, 20);
  benchmark::DoNotOptimize(sink.checksum);
}
BENCHMARK(BM_DrawRings)->Unit(benchmark::kMicrosecond);

void BM_DrawTriangle(benchmark::State& state) {
  const std::atomic<int> bpm{120};
  ChecksumSink sink;
  render::TriangleState triangle;
  for (auto _ : state) render::drawTriangle(triangle, sink, bpm, 20);
  benchmark::DoNotOptimize(sink.checksum);
}
BENCHMARK(BM_DrawTriangle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
