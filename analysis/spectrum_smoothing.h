#pragma once
// The display spectrum's smoothing: a window average whose width grows with the frequency.

namespace analysis {

// Number of spectrum values smoothed and displayed.
inline constexpr int kSmoothedValues = 1024;

// smoothed[j] = (fftValues[j] + fftValues[j+1] + ... + fftValues[j+m]) / (j + 1) for j in
// 0..1023, m = min(j, 1023 - j): the window holds values j..2j, cut off after value 1023, and
// the divisor stays j + 1 where it is cut off, so the upper half falls toward
// fftValues[1023] / 1024. Each sum starts at 0 and adds in increasing index order in single
// precision; the result is bit-identical to that loop. Reads fftValues[0..1023] only.
// Pure; any thread.
void smoothSpectrum(const float* fftValues, float* smoothed);

}  // namespace analysis
