#pragma once
// FFTW adapter: the engine's 4096-point magnitude spectrum.

namespace audio {

constexpr int kSpectrumFrames = 4096;  // frames in one spectrum window
constexpr int kSpectrumBins = 2048;    // values written by channelGetData

// magnitudes[k] = |X_k| * 2 / 4096 for k = 0..2047, X the DFT of mono[n] * w(n) with the Hann
// window w(n) = 0.5 - 0.5 cos(2 pi n / 4096). Any thread, several at once; the plan is made once.
void computeSpectrum(const float* mono, float* magnitudes);

// The same without a copy: the calling thread writes its kSpectrumFrames mono samples into
// spectrumInput() (the buffer lives as long as the thread), then computeSpectrumOfInput()
// turns them into magnitudes, consuming the input.
float* spectrumInput();
void computeSpectrumOfInput(float* magnitudes);

}  // namespace audio
