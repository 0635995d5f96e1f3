#include "audio/spectrum.h"

#include <fftw3.h>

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

}  // namespace

void computeSpectrum(const float* mono, float* magnitudes) {
  const SpectrumPlan& plan = spectrumPlan();
  // One pair of aligned buffers per thread, kept for the thread's life (plain pointers, so
  // nothing is destroyed at process exit).
  thread_local float* input = fftwf_alloc_real(kSpectrumFrames);
  thread_local fftwf_complex* output = fftwf_alloc_complex(kSpectrumFrames / 2 + 1);
  for (int n = 0; n < kSpectrumFrames; ++n) input[n] = mono[n] * plan.window[n];
  fftwf_execute_dft_r2c(plan.plan, input, output);
  constexpr double kScale = 2.0 / kSpectrumFrames;
  for (int k = 0; k < kSpectrumBins; ++k) {
    const double re = output[k][0];
    const double im = output[k][1];
    magnitudes[k] = static_cast<float>(std::sqrt(re * re + im * im) * kScale);
  }
}

}  // namespace audio
