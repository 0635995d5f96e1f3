#pragma once
// Where the detector and the analysis worker read what is playing. The program reads the
// engine's stream (EnginePlaybackSource); tests and benchmarks supply exact spectra and times.

#include <cstdint>

namespace beat {

// Number of spectrum magnitudes one read delivers (a 4096-sample FFT).
inline constexpr int kSpectrumValues = 2048;

// Returned by positionBytes / lengthBytes when the read fails.
inline constexpr std::uint64_t kInvalidBytes = ~std::uint64_t{0};

class PlaybackSource {
 public:
  virtual ~PlaybackSource() = default;

  // Fills frame[0..kSpectrumValues-1] with the magnitudes of what is sounding now, lowest
  // frequency first. Returns false on failure, leaving frame untouched. Calling thread only.
  virtual bool readSpectrum(float* frame) = 0;

  // Playback position in bytes (full 64 bits), kInvalidBytes on failure.
  virtual std::uint64_t positionBytes() = 0;

  // Length of the stream in bytes (full 64 bits), kInvalidBytes on failure.
  virtual std::uint64_t lengthBytes() = 0;

  // A byte position of this stream in seconds; negative on failure.
  virtual double bytesToSeconds(std::uint64_t positionBytes) = 0;
};

}  // namespace beat
