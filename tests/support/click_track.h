#pragma once
// Click tracks written as 16-bit PCM WAV files, generated in the test.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace beat::testing {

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

// Writes interleaved samples as a canonical 44-byte-header WAV file. Returns false on failure.
inline bool writeWav(const std::filesystem::path& path, int rateHz, int channels,
                     const std::vector<std::int16_t>& samples) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  auto u32 = [file](std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, file);
  };
  auto u16 = [file](std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, file);
  };
  std::fwrite("RIFF", 1, 4, file);
  u32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, file);
  u32(16);
  u16(1);  // PCM
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(rateHz));
  u32(static_cast<std::uint32_t>(rateHz * channels * 2));
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  std::fwrite("data", 1, 4, file);
  u32(dataBytes);
  for (const std::int16_t sample : samples) u16(static_cast<std::uint16_t>(sample));
  return std::fclose(file) == 0;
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

}  // namespace beat::testing
