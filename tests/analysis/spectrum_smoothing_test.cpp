/*
 * Checks smoothSpectrum in two ways: against values worked out by hand for simple spectra, and bit
 * for bit against a plain reference loop on random ones. Both go through one helper that supplies
 * the output buffer.
 */
#include "analysis/spectrum_smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace analysis {
namespace {

// The smoothing written as plainly as it is defined.
std::vector<float> smoothPlainly(const std::vector<float>& fft) {
  std::vector<float> smoothed(kSmoothedValues);
  for (int j = 0; j < kSmoothedValues; ++j) {
    // The window starts at j and reaches m further, m being the distance to the nearer end. With
    // 1024 values, j = 2 averages fft[2] to fft[4] over 3, while j = 1022 sums only two values yet
    // still divides by 1023.
    const int m = std::min(j, kSmoothedValues - 1 - j);
    float sum = 0.0f;
    for (int k = j; k <= j + m; ++k) sum += fft[k];
    smoothed[j] = sum / static_cast<float>(j + 1);
  }
  return smoothed;
}

std::vector<float> smooth(const std::vector<float>& fft) {
  // Prefilled with -1, which no non-negative spectrum can smooth to, so an entry left unwritten
  // fails the comparison.
  std::vector<float> smoothed(kSmoothedValues, -1.0f);
  smoothSpectrum(fft.data(), smoothed.data());
  return smoothed;
}

// Stricter than ==, which takes 0.0 and -0.0 as equal.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SpectrumSmoothing, ConstantFallsOffInTheUpperHalf) {
  // 0.75 times up to 512 is exact in single precision, so the expected values are exact.
  const float c = 0.75f;
  const std::vector<float> smoothed = smooth(std::vector<float>(2048, c));
  for (int j = 0; j < 512; ++j) EXPECT_EQ(smoothed[j], c) << "j " << j;
  for (int j = 512; j < 1024; ++j) {
    // From 512 on, the window is cut at 1023 and holds 1024 - j values: at j = 768 that is 256
    // values over a divisor of 769.
    EXPECT_EQ(smoothed[j], c * static_cast<float>(1024 - j) / static_cast<float>(j + 1))
        << "j " << j;
  }
  EXPECT_EQ(smoothed[512], c * 512.0f / 513.0f);
  EXPECT_EQ(smoothed[1023], c / 1024.0f);
}

TEST(SpectrumSmoothing, OnlyTheLastValueReachesTheUpperHalf) {
  std::vector<float> fft(2048, 0.0f);
  fft[1023] = 1.0f;
  const std::vector<float> smoothed = smooth(fft);
  for (int j = 0; j < 512; ++j) EXPECT_EQ(smoothed[j], 0.0f) << "j " << j;
  for (int j = 512; j < 1024; ++j) {
    EXPECT_EQ(smoothed[j], 1.0f / static_cast<float>(j + 1)) << "j " << j;
  }
}

TEST(SpectrumSmoothing, ValuesFrom1024OnAreNeverRead) {
  // A NaN makes every sum it enters NaN, and NaN equals nothing, so a single read past 1023 fails
  // the final comparison.
  std::vector<float> fft(2048, std::numeric_limits<float>::quiet_NaN());
  for (int k = 0; k < 1024; ++k) fft[k] = static_cast<float>(k % 7);
  const std::vector<float> smoothed = smooth(fft);
  fft.resize(1024);
  EXPECT_EQ(smoothed, smoothPlainly(fft));
}

TEST(SpectrumSmoothing, BitIdenticalToThePlainLoop) {
  // Magnitudes over many orders, so any change in the order of the additions shows.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> exponent(-12.0f, 6.0f);
  for (int round = 0; round < 20; ++round) {
    std::vector<float> fft(2048);
    for (float& value : fft) value = std::exp2(exponent(random));
    // Rounds 0, 5, 10 and 15 put an exact zero at 0, 185, 370 and 555.
    if (round % 5 == 0) fft[round * 37] = 0.0f;
    const std::vector<float> expected = smoothPlainly(fft);
    const std::vector<float> smoothed = smooth(fft);
    for (int j = 0; j < kSmoothedValues; ++j) {
      ASSERT_TRUE(sameBits(smoothed[j], expected[j]))
          << "round " << round << " j " << j << ": " << smoothed[j] << " vs " << expected[j];
    }
  }
}

}  // namespace
}  // namespace analysis
