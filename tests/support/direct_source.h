#pragma once
// A AnalysisSource whose spectrum, position and length the test sets directly.

#include <algorithm>
#include <array>
#include <cstdint>

#include "beat/analysis_source.h"

namespace test_support {

class DirectSource final : public beat::AnalysisSource {
 public:
  // Bytes per second of the simulated stream: 44.1 kHz stereo 16-bit unless a test changes it.
  double bytesPerSecond = 176400.0;
  std::array<float, beat::kSpectrumValues> spectrum{};
  std::uint64_t position = 0;
  std::uint64_t length = 0;
  bool spectrumFails = false;
  int spectrumReads = 0;
  int positionReads = 0;

  bool readSpectrum(float* frame) override {
    ++spectrumReads;
    if (spectrumFails) return false;
    std::copy(spectrum.begin(), spectrum.end(), frame);
    return true;
  }
  std::uint64_t positionBytes() override {
    ++positionReads;
    return position;
  }
  std::uint64_t lengthBytes() override { return length; }
  double bytesToSeconds(std::uint64_t positionBytes) override {
    return static_cast<double>(positionBytes) / bytesPerSecond;
  }

  // Puts the position in the middle of millisecond timeMs, so the detector's truncation gives
  // exactly timeMs whatever rounding the conversion does.
  void setTimeMs(std::uint64_t timeMs) {
    position = static_cast<std::uint64_t>((static_cast<double>(timeMs) + 0.5) * bytesPerSecond /
                                          1000.0);
  }

  // Sets values 32 * band .. 32 * band + 31 to value; the band's energy is then
  // 32 * (32 / 2048) * value^2 = value^2 / 2.
  void setBand(int band, float value) {
    std::fill_n(spectrum.begin() + 32 * band, 32, value);
  }
  void silence() { spectrum.fill(0.0f); }
};

}  // namespace test_support
