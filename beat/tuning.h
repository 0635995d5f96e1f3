#pragma once
// Tuning values of the beat detector: plain globals, one copy for the process, set at load
// time. Nothing changes them while the program runs; they are read on the analysis thread.

namespace beat {

// A band beats when its instant energy exceeds beatSensitivity times its average energy.
extern float beatSensitivity;  // 4.5

// Base-2 exponent of sampleCount. Despite the name it counts spectrum values, not the FFT's
// size: 2^11 = 2048 values, from a 4096-point FFT (2^12).
extern int fftSizeExponent;  // 11

// Spectrum values (frequency bins, not audio samples) one analysis frame reads and squares:
// 1 << fftSizeExponent, computed during static initialisation (2048). The detector uses at
// most kSpectrumValues of them, the engine's count.
extern int sampleCount;

// Number of sub-bands, and also the width of every band in spectrum values. At most 32.
extern int bandCount;  // 32

// Past instant energies kept per band.
extern int historyLength;  // 21

// Onsets more than this many milliseconds older than their band's newest onset are dropped.
extern int beatWindowMs;  // 2000

}  // namespace beat
