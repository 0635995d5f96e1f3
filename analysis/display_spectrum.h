#pragma once
// The smoothed spectrum as the frames read it: one atomic float per smoothed value, so that a
// frame drawn while a pass publishes reads each value whole (of that pass or the one before).

#include <array>
#include <atomic>

#include "analysis/spectrum_smoothing.h"

namespace analysis {

using DisplaySpectrum = std::array<std::atomic<float>, kSmoothedValues>;

}  // namespace analysis
