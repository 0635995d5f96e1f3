#pragma once
// Tuning values of the beat detector, fixed when the program is built; read on the analysis
// thread, written by nothing.

namespace beat {

// A band beats when its instant energy exceeds beatSensitivity times its average energy.
inline constexpr float beatSensitivity = 4.5f;

// Base-2 exponent of sampleCount. Despite the name it counts spectrum values, not the FFT's
// size: 2^11 = 2048 values, from a 4096-point FFT (2^12).
inline constexpr int fftSizeExponent = 11;

// Spectrum values (frequency bins, not audio samples) one analysis frame reads and squares:
// 1 << fftSizeExponent (2048). The detector uses at most kSpectrumValues of them, the
// engine's count.
inline constexpr int sampleCount = 1 << fftSizeExponent;
static_assert(sampleCount == 2048);

// Number of sub-bands, and also the width of every band in spectrum values. At most 32.
inline constexpr int bandCount = 32;
static_assert(bandCount <= 32, "bandBeatActive holds 32 bands");

// Past instant energies kept per band.
inline constexpr int historyLength = 21;

// Onsets more than this many milliseconds older than their band's newest onset are dropped.
inline constexpr int beatWindowMs = 2000;

}  // namespace beat
