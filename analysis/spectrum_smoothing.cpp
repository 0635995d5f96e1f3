#include "analysis/spectrum_smoothing.h"

#include <cstdint>
#include <cstring>

namespace analysis {

namespace {

// Sixteen neighbouring windows are summed side by side: lane l of a group starting at j0
// accumulates window j0 + l, and step i of every lane reads the contiguous values
// j0 + i .. j0 + i + 15. Each lane still adds its own window's values one by one in increasing
// index order, so the sums are those of the plain loop; the lanes only hide the add latency.
constexpr int kLanes = 16;
using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));
using LaneBits = std::int32_t __attribute__((vector_size(kLanes * sizeof(std::int32_t))));

constexpr int kHalf = kSmoothedValues / 2;
static_assert(kHalf % kLanes == 0, "a group must not straddle the two halves");

}  // namespace

void smoothSpectrum(const float* fftValues, float* smoothed) {
  // Zeros after value 1023 let every lane of an upper-half group run as long as the group's
  // widest window: a sum that starts at +0.0f is unchanged by adding +0.0f.
  alignas(64) float padded[kSmoothedValues + kLanes] = {};
  std::memcpy(padded, fftValues, sizeof(float) * kSmoothedValues);

  LaneBits laneIndex;
  for (int lane = 0; lane < kLanes; ++lane) laneIndex[lane] = lane;

  for (int first = 0; first < kSmoothedValues; first += kLanes) {
    Lanes sum = {};
    Lanes term;
    if (first < kHalf) {
      // Window j is values j..2j. Every lane has at least first + 1 values...
      for (int i = 0; i <= first; ++i) {
        std::memcpy(&term, padded + first + i, sizeof term);
        sum += term;
      }
      // ...and lane l has l more, so step first + extra adds only in lanes l >= extra.
      for (int extra = 1; extra < kLanes; ++extra) {
        std::memcpy(&term, padded + 2 * first + extra, sizeof term);
        const LaneBits keep = laneIndex >= extra;
        sum += reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(term) & keep);
      }
    } else {
      // Window j is values j..1023, and the padding supplies the zeros past it.
      for (int i = 0; i < kSmoothedValues - first; ++i) {
        std::memcpy(&term, padded + first + i, sizeof term);
        sum += term;
      }
    }
    Lanes divisor;
    for (int lane = 0; lane < kLanes; ++lane) divisor[lane] = static_cast<float>(first + lane + 1);
    const Lanes result = sum / divisor;
    std::memcpy(smoothed + first, &result, sizeof result);
  }
}

}  // namespace analysis
