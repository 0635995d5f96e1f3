#include "audio/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace audio {

namespace {

struct SpectrumPlan {
  fftwf_plan plan = nullptr;
  float window[kSpectrumFrames];
};

// Planning is not thread-safe in FFTW: done once, under call_once. Never destroyed.
const SpectrumPlan& spectrumPlan() {
  static std::once_flag once;
  static SpectrumPlan* instance = nullptr;
  std::call_once(once, [] {
    auto* made = new SpectrumPlan;
    float* input = fftwf_alloc_real(kSpectrumFrames);
    fftwf_complex* output = fftwf_alloc_complex(kSpectrumFrames / 2 + 1);
    made->plan = fftwf_plan_dft_r2c_1d(kSpectrumFrames, input, output, FFTW_ESTIMATE);
    for (int n = 0; n < kSpectrumFrames; ++n) {
      made->window[n] = static_cast<float>(
          0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kSpectrumFrames));
    }
    instance = made;  // the planning buffers stay allocated: executions use their own
  });
  return *instance;
}

// One pair of aligned buffers per thread, freed when that thread ends. Only their own thread
// uses them, so a thread that ends (or the main thread at exit) never frees buffers that a
// still-running reader is using.
struct ThreadBuffers {
  ThreadBuffers() = default;
  ThreadBuffers(const ThreadBuffers&) = delete;
  ThreadBuffers& operator=(const ThreadBuffers&) = delete;
  ~ThreadBuffers() {
    fftwf_free(input);
    fftwf_free(output);
  }
  float* input = fftwf_alloc_real(kSpectrumFrames);
  fftwf_complex* output = fftwf_alloc_complex(kSpectrumFrames / 2 + 1);
};

ThreadBuffers& threadBuffers() {
  thread_local ThreadBuffers buffers;
  return buffers;
}

// The two loops around the transform. Distinct buffers, said so, let the compiler use vector
// instructions; each is also built for AVX and that build is used where the processor has it:
// the same IEEE operations (no fused multiply-add) on wider lanes, so the same bits either way.
// Chosen by a plain test rather than an ifunc, which sanitizer builds cannot start with.
[[gnu::always_inline]] inline void windowLoop(float* __restrict input,
                                              const float* __restrict window) {
  for (int n = 0; n < kSpectrumFrames; ++n) input[n] *= window[n];
}

[[gnu::always_inline]] inline void magnitudeLoop(const float* __restrict output,
                                                 float* __restrict out) {
  constexpr double kScale = 2.0 / kSpectrumFrames;
  for (int k = 0; k < kSpectrumBins; ++k) {
    const double re = output[2 * k];
    const double im = output[2 * k + 1];
    out[k] = static_cast<float>(std::sqrt(re * re + im * im) * kScale);
  }
}

[[gnu::always_inline]] inline void singleMagnitudeLoop(const float* __restrict output,
                                                       float* __restrict out) {
  constexpr float kScale = 2.0f / kSpectrumFrames;  // a power of two: scaling is exact
  for (int k = 0; k < kSpectrumBins; ++k) {
    const float re = output[2 * k];
    const float im = output[2 * k + 1];
    out[k] = std::sqrt(re * re + im * im) * kScale;
  }
}

[[gnu::target("avx")]] void windowAvx(float* input, const float* window) {
  windowLoop(input, window);
}
[[gnu::target("avx")]] void magnitudesAvx(const float* output, float* out) {
  magnitudeLoop(output, out);
}
[[gnu::target("avx")]] void singleMagnitudesAvx(const float* output, float* out) {
  singleMagnitudeLoop(output, out);
}
void windowPlain(float* input, const float* window) { windowLoop(input, window); }
void magnitudesPlain(const float* output, float* out) { magnitudeLoop(output, out); }
void singleMagnitudesPlain(const float* output, float* out) { singleMagnitudeLoop(output, out); }

bool processorHasAvx() {
  static const bool hasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
  }();
  return hasAvx;
}

}  // namespace

float* spectrumInput() { return threadBuffers().input; }

void computeSpectrumOfInput(float* magnitudes, SpectrumPrecision precision) {
  const SpectrumPlan& plan = spectrumPlan();
  ThreadBuffers& buffers = threadBuffers();
  const bool avx = processorHasAvx();
  (avx ? windowAvx : windowPlain)(buffers.input, plan.window);
  fftwf_execute_dft_r2c(plan.plan, buffers.input, buffers.output);
  if (precision == SpectrumPrecision::kSingle) {
    (avx ? singleMagnitudesAvx : singleMagnitudesPlain)(buffers.output[0], magnitudes);
  } else {
    (avx ? magnitudesAvx : magnitudesPlain)(buffers.output[0], magnitudes);
  }
}

void computeSpectrum(const float* mono, float* magnitudes, SpectrumPrecision precision) {
  std::copy(mono, mono + kSpectrumFrames, spectrumInput());
  computeSpectrumOfInput(magnitudes, precision);
}

}  // namespace audio
