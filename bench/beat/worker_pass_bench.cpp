// Work of one analysis worker pass (sleep excluded) after 0, 10 and 60 minutes of simulated
// play, with the tempo list stored as counts per tempo and, side by side, as the literal deque
// with std::nth_element over all of it. Synthetic spectra beat in every band, so every band
// has a tempo and the list grows by 32 values per pass, as with dense music.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "analysis/analysis_session.h"
#include "analysis/spectrum_smoothing.h"
#include "beat/beat_detector.h"
#include "tests/support/literal_tempo_list.h"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds kPassPeriod = analysis::kOfflinePassPeriod;
constexpr int kRateHz = 44100;

// Every band beats with its own period near 500 ms; a beat is loud for the two passes that
// follow its time, the rest is a low floor.
class BeatingSource final : public beat::AnalysisSource {
 public:
  void advance(std::chrono::nanoseconds step) { elapsed_ += step; }

  bool readSpectrum(beat::SpectrumFrame* spectrum) override {
    float* frame = spectrum->magnitudes.data();
    spectrum->positionFrames = positionFrames();
    const std::int64_t elapsedUs = elapsed_.count() / 1000;
    for (int band = 0; band < 32; ++band) {
      const std::int64_t periodUs = 470'000 + 2'000 * band;
      const bool loud = elapsedUs % periodUs < 2 * kPassPeriod.count() / 1000;
      std::fill_n(frame + 32 * band, 32, loud ? 1.0f : 0.05f);
    }
    std::fill(frame + 1024, frame + beat::kSpectrumValues, 0.01f);
    return true;
  }
  std::uint64_t positionFrames() override {
    return static_cast<std::uint64_t>(std::chrono::duration<double>(elapsed_).count() * kRateHz);
  }
  std::uint64_t lengthFrames() override { return std::uint64_t{1} << 40; }
  int rateHz() override { return kRateHz; }

 private:
  std::chrono::nanoseconds elapsed_{0};
};

// The literal list, except that it skips the selection while the play state is built up
// (only the appends matter for the state; a selection per warm-up pass would take hours).
class WarmableLiteralList final : public beat::TempoValues {
 public:
  bool warming = true;
  void append(unsigned bpm) override { literal_.append(bpm); }
  unsigned median() override { return warming ? 0 : literal_.median(); }
  std::uint64_t size() const override { return literal_.size(); }

 private:
  test_support::LiteralTempoList literal_;
};

// The counted list, the kind a session keeps.
struct CountedDesign {
  beat::TempoList list;
  void endWarmUp() {}
};
struct LiteralDesign {
  WarmableLiteralList list;
  void endWarmUp() {
    list.warming = false;
    list.median();  // the first selection after the warm-up, as the passes before did
  }
};

template <class Design>
struct PlayState {
  explicit PlayState(std::int64_t minutes)
      : session(source, [this](std::chrono::nanoseconds) { source.advance(kPassPeriod); },
                design.list) {
    const std::int64_t passes = std::chrono::nanoseconds(std::chrono::minutes(minutes)) /
                                kPassPeriod;
    // Only the detector carries state from pass to pass; the rest of the pass is stateless.
    for (std::int64_t i = 0; i < passes; ++i) {
      source.advance(kPassPeriod);
      session.detector().process();
    }
    design.endWarmUp();
  }

  BeatingSource source;
  Design design;
  analysis::AnalysisSession session;
};

template <class Design>
PlayState<Design>& playStateAfter(std::int64_t minutes) {
  // Built once per length of play (the hour takes seconds to simulate), except the start,
  // which every run gets fresh: there a second of play already changes the literal cost.
  static std::map<std::int64_t, std::unique_ptr<PlayState<Design>>> states;
  auto& state = states[minutes];
  if (!state || minutes == 0) state = std::make_unique<PlayState<Design>>(minutes);
  return *state;
}

template <class Design>
void workerPass(benchmark::State& state) {
  PlayState<Design>& play = playStateAfter<Design>(state.range(0));
  for (auto _ : state) play.session.runPass();
  state.counters["tempoValues"] = static_cast<double>(play.design.list.size());
  state.counters["bpm"] = static_cast<double>(play.session.detector().process());
}

void workerPassCounted(benchmark::State& state) { workerPass<CountedDesign>(state); }
void workerPassLiteral(benchmark::State& state) { workerPass<LiteralDesign>(state); }

// A fixed, small number of passes per length, so the measured passes themselves add well under
// a second of play to the state they start from.
BENCHMARK(workerPassCounted)->ArgName("minutes")->Arg(0)->Arg(10)->Arg(60)->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(workerPassLiteral)->ArgName("minutes")->Arg(0)->Arg(10)->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(workerPassLiteral)->ArgName("minutes")->Arg(60)->Iterations(30)
    ->Unit(benchmark::kMicrosecond);

// The smoothing alone, against the same sums written as one plain loop per window.
void smoothingPlainLoop(benchmark::State& state) {
  std::vector<float> fft(2048), smoothed(1024);
  for (int k = 0; k < 2048; ++k) fft[k] = static_cast<float>(k % 17) * 0.1f;
  for (auto _ : state) {
    for (int j = 0; j < 1024; ++j) {
      const int m = std::min(j, 1023 - j);
      float sum = 0.0f;
      for (int k = j; k <= j + m; ++k) sum += fft[k];
      smoothed[j] = sum / static_cast<float>(j + 1);
    }
    benchmark::DoNotOptimize(smoothed.data());
    benchmark::ClobberMemory();
  }
}
void smoothingLanes(benchmark::State& state) {
  std::vector<float> fft(2048), smoothed(1024);
  for (int k = 0; k < 2048; ++k) fft[k] = static_cast<float>(k % 17) * 0.1f;
  for (auto _ : state) {
    analysis::smoothSpectrum(fft.data(), smoothed.data());
    benchmark::DoNotOptimize(smoothed.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(smoothingPlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(smoothingLanes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
