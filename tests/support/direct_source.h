#pragma once
// An AnalysisSource whose spectrum, position and length the test sets directly.

#include <algorithm>
#include <array>
#include <cstdint>

#include "beat/analysis_source.h"

namespace test_support {

class DirectSource final : public beat::AnalysisSource {
 public:
  // Frames per second of the simulated stream: 44.1 kHz unless a test changes it.
  int rate = 44100;
  std::array<float, beat::kSpectrumValues> spectrum{};
  std::uint64_t position = 0;  // frames
  std::uint64_t length = 0;    // frames
  bool spectrumFails = false;
  int spectrumReads = 0;
  int positionReads = 0;

  bool readSpectrum(beat::SpectrumFrame* frame) override {
    ++spectrumReads;
    if (spectrumFails) return false;
    frame->magnitudes = spectrum;
    frame->positionFrames = position;
    return true;
  }
  std::uint64_t positionFrames() override {
    ++positionReads;
    return position;
  }
  std::uint64_t lengthFrames() override { return length; }
  int rateHz() override { return rate; }

  // Puts the position in the middle of millisecond timeMs, so the detector's truncation gives
  // exactly timeMs whatever rounding the conversion does.
  void setTimeMs(std::uint64_t timeMs) {
    position = static_cast<std::uint64_t>((static_cast<double>(timeMs) + 0.5) * rate / 1000.0);
  }

  // Sets values 32 * band .. 32 * band + 31 to value; the band's energy is then
  // 32 * (32 / 2048) * value^2 = value^2 / 2.
  void setBand(int band, float value) {
    std::fill_n(spectrum.begin() + 32 * band, 32, value);
  }
  void silence() { spectrum.fill(0.0f); }
};

}  // namespace test_support
