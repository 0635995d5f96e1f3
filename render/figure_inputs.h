#pragma once
// The values the figures read from the analysis, passed by reference so that every read is a
// live atomic load of the analysis's latest write (a session's outputs in the programs, the
// tests' own values in the tests).

#include <atomic>

#include "analysis/display_spectrum.h"

namespace render {

using DisplaySpectrum = analysis::DisplaySpectrum;

struct FigureInputs {
  const DisplaySpectrum& displaySpectrum;  // read with relaxed loads, one load per use
  const std::atomic<int>& currentBpm;      // 0..199, loaded once per use
};

}  // namespace render
