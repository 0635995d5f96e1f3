#include "analysis/spectrum_smoothing.h"

#include <cstdint>
#include <cstring>

namespace analysis {

namespace {

// Sixteen neighbouring windows are summed side by side, in four vectors of four lanes: lane l
// of a group starting at j0 accumulates window j0 + l, and step i of the group reads the
// contiguous values j0 + i .. j0 + i + 15. Each lane still adds its own window's values one by
// one in increasing index order, so the sums are those of the plain loop; the lanes and the
// four independent vectors only hide the latency of the additions.
using Quad = float __attribute__((vector_size(4 * sizeof(float))));
using QuadBits = std::int32_t __attribute__((vector_size(4 * sizeof(std::int32_t))));
constexpr int kQuads = 4;
constexpr int kLanes = 4 * kQuads;

constexpr int kHalf = kSmoothedValues / 2;
static_assert(kHalf % kLanes == 0, "a group must not straddle the two halves");

inline Quad loadQuad(const float* values) {
  Quad quad;
  std::memcpy(&quad, values, sizeof quad);
  return quad;
}

}  // namespace

void smoothSpectrum(const float* fftValues, float* smoothed) {
  // Zeros after value 1023 let every lane of an upper-half group run as long as the group's
  // widest window: a sum that starts at +0.0f is unchanged by adding +0.0f.
  alignas(16) float padded[kSmoothedValues + kLanes] = {};
  std::memcpy(padded, fftValues, sizeof(float) * kSmoothedValues);

  for (int first = 0; first < kSmoothedValues; first += kLanes) {
    Quad sum[kQuads] = {};
    const float* base = padded + first;
    if (first < kHalf) {
      // Window j is values j..2j. Every lane has at least first + 1 values...
      for (int i = 0; i <= first; ++i) {
#pragma GCC unroll 4
        for (int q = 0; q < kQuads; ++q) sum[q] += loadQuad(base + i + 4 * q);
      }
      // ...and lane l has l more, so step first + extra adds only in lanes l >= extra.
      for (int extra = 1; extra < kLanes; ++extra) {
#pragma GCC unroll 4
        for (int q = 0; q < kQuads; ++q) {
          const QuadBits lane = {4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3};
          const QuadBits keep = lane >= extra;
          const Quad term = loadQuad(base + first + extra + 4 * q);
          sum[q] += reinterpret_cast<Quad>(reinterpret_cast<QuadBits>(term) & keep);
        }
      }
    } else {
      // Window j is values j..1023, and the padding supplies the zeros past it.
      for (int i = 0; i < kSmoothedValues - first; ++i) {
#pragma GCC unroll 4
        for (int q = 0; q < kQuads; ++q) sum[q] += loadQuad(base + i + 4 * q);
      }
    }
    for (int q = 0; q < kQuads; ++q) {
      const int j = first + 4 * q;
      const Quad divisor = {static_cast<float>(j + 1), static_cast<float>(j + 2),
                            static_cast<float>(j + 3), static_cast<float>(j + 4)};
      const Quad result = sum[q] / divisor;
      std::memcpy(smoothed + j, &result, sizeof result);
    }
  }
}

}  // namespace analysis
