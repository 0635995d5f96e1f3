#pragma once
// The values the figures read from the analysis, passed by reference so that every read is a
// live atomic load of the analysis's latest write (a session's outputs in the programs, the
// tests' own values in the tests).

#include <array>
#include <atomic>

namespace render {

// The smoothed spectrum the rings are drawn from: one atomic float per value, so that a frame
// drawn while a pass publishes reads each value whole. The analysis publishes into this very
// shape (analysis::DisplaySpectrum; analysis/visual_session.h checks that they agree), and
// the figures know nothing of how it was made.
inline constexpr int kDisplaySpectrumValues = 1024;
using DisplaySpectrum = std::array<std::atomic<float>, kDisplaySpectrumValues>;

struct FigureInputs {
  const DisplaySpectrum& displaySpectrum;  // read with relaxed loads, one load per use
  const std::atomic<int>& currentBpm;      // 0..199, loaded once per use
};

}  // namespace render
