#pragma once
// The values the figures read from the analysis worker, passed by reference so that every read
// is a live atomic load of the worker's latest write (the program passes the shared values, the
// tests their own).

#include <array>
#include <atomic>

#include "analysis/shared_values.h"

namespace render {

using DisplaySpectrum = std::array<std::atomic<float>, kDisplaySpectrumSize>;

struct FigureInputs {
  const DisplaySpectrum& displaySpectrum;  // read with relaxed loads, one load per use
  const std::atomic<int>& currentBpm;      // 0..199, loaded once per use
};

}  // namespace render
