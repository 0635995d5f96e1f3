#pragma once
// Click tracks generated in the test, as 16-bit samples (written with wav_file.h).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/wav_file.h"

namespace test_support {

// Mono samples at rateHz: a 4 ms decaying noise burst on every beat, the first at time 0,
// and between the bursts white noise of peak floorPeak (0: digital silence).
inline std::vector<std::int16_t> clickTrack(double bpm, double seconds, int rateHz,
                                            int floorPeak = 0) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rateHz), 0);
  std::uint32_t floorNoise = 777;
  for (std::int16_t& sample : samples) {
    floorNoise = floorNoise * 1664525u + 1013904223u;
    sample = static_cast<std::int16_t>(static_cast<std::int64_t>(floorNoise >> 16) *
                                           (2 * floorPeak + 1) / 65536 - floorPeak);
  }
  const double beatSeconds = 60.0 / bpm;
  const auto burstFrames = static_cast<std::size_t>(0.004 * rateHz);
  std::uint32_t noise = 12345;
  for (int beat = 0;; ++beat) {
    const auto start = static_cast<std::size_t>(std::llround(beat * beatSeconds * rateHz));
    if (start >= samples.size()) break;
    for (std::size_t i = 0; i < burstFrames && start + i < samples.size(); ++i) {
      noise = noise * 1664525u + 1013904223u;
      const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
      const double decay = std::exp(-static_cast<double>(i) / (0.001 * rateHz));
      samples[start + i] = static_cast<std::int16_t>(std::lround(white * decay * 24000.0));
    }
  }
  return samples;
}

// Interleaved stereo at rateHz, 6 s per tempo: 90, then 140, then 115 BPM on the left over a
// low noise floor, the right at 128 BPM over a louder one. Integer noise and the C library's
// exp only: the same samples wherever exp rounds as Debian 12's glibc does.
inline std::vector<std::int16_t> tempoChangeTrack(int rateHz) {
  std::vector<std::int16_t> left;
  for (const double bpm : {90.0, 140.0, 115.0}) {
    const std::vector<std::int16_t> part = clickTrack(bpm, 6.0, rateHz, 150);
    left.insert(left.end(), part.begin(), part.end());
  }
  const std::vector<std::int16_t> right = clickTrack(128, 18.0, rateHz, 900);
  std::vector<std::int16_t> stereo;
  for (std::size_t i = 0; i < left.size(); ++i) {
    stereo.push_back(left[i]);
    stereo.push_back(i < right.size() ? right[i] : 0);
  }
  return stereo;
}

}  // namespace test_support
