#pragma once
// FFTW adapter: the engine's 4096-point magnitude spectrum.

namespace audio {

constexpr int kSpectrumFrames = 4096;  // frames in one spectrum window
constexpr int kSpectrumBins = 2048;    // values written by channelGetData

// How |X_k| is taken from the transform's single-precision parts. kDouble: squares, sum and
// root in double, rounded once (the engine's, the visualiser's readings). kSingle: all in
// float, about twice as fast; differs from kDouble by at most an ulp or so, so only readers
// that are told (the tempo estimator) get it.
enum class SpectrumPrecision { kDouble, kSingle };

// magnitudes[k] = |X_k| * 2 / 4096 for k = 0..2047, X the DFT of mono[n] * w(n) with the Hann
// window w(n) = 0.5 - 0.5 cos(2 pi n / 4096). Any thread, several at once; the plan is made once.
void computeSpectrum(const float* mono, float* magnitudes,
                     SpectrumPrecision precision = SpectrumPrecision::kDouble);

// The same without a copy: the calling thread writes its kSpectrumFrames mono samples into
// spectrumInput() (the buffer lives as long as the thread), then computeSpectrumOfInput()
// turns them into magnitudes, consuming the input.
float* spectrumInput();
void computeSpectrumOfInput(float* magnitudes,
                            SpectrumPrecision precision = SpectrumPrecision::kDouble);

}  // namespace audio
