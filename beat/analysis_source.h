#pragma once
// Where the detector and an analysis session read the track they analyse: its spectrum now,
// its position and length. The programs read the engine's stream (EngineAnalysisSource) or the
// tempo tool's spectra computed ahead (SpectraAhead); tests and benchmarks supply exact spectra
// and times. (Not to be confused with audio::PlaybackSource, what an output device plays.)

#include <cstdint>

#include "audio/spectrum.h"

namespace beat {

// Number of spectrum magnitudes one read delivers (a 4096-sample FFT): the engine's count.
inline constexpr int kSpectrumValues = audio::kSpectrumBins;

// Returned by positionBytes / lengthBytes when the read fails.
inline constexpr std::uint64_t kInvalidBytes = ~std::uint64_t{0};

class AnalysisSource {
 public:
  virtual ~AnalysisSource() = default;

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
