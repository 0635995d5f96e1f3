#pragma once
// Where the detector and an analysis session read the track they analyse: one read gives the
// spectrum with the position it was taken at, in frames; and the track's position now, its
// length and its rate. The programs read an engine's stream (analysis::EngineAnalysisSource) or
// the tempo tool's spectra computed ahead (SpectraAhead); tests and benchmarks supply exact
// spectra and times. (Not to be confused with audio::PlaybackSource, what an output device
// plays.)

#include <array>
#include <cstdint>

namespace beat {

// Number of spectrum magnitudes one read delivers (a 4096-sample FFT): the engine's count.
inline constexpr int kSpectrumValues = 2048;

// Returned by positionFrames / lengthFrames when the read fails.
inline constexpr std::uint64_t kInvalidFrames = ~std::uint64_t{0};

// One read: the magnitudes of what sounds at positionFrames, lowest frequency first, and that
// position, so the time of what the spectrum shows never comes from a later moment.
struct SpectrumFrame {
  std::array<float, kSpectrumValues> magnitudes;
  std::uint64_t positionFrames;
};

class AnalysisSource {
 public:
  virtual ~AnalysisSource() = default;

  // Fills *frame with what is sounding now and where. Returns false on failure, leaving frame
  // untouched. Calling thread only.
  virtual bool readSpectrum(SpectrumFrame* frame) = 0;

  // The playback position now, in frames; kInvalidFrames on failure.
  virtual std::uint64_t positionFrames() = 0;

  // The stream's length in frames; kInvalidFrames on failure.
  virtual std::uint64_t lengthFrames() = 0;

  // Frames per second of the positions above; > 0.
  virtual int rateHz() = 0;
};

}  // namespace beat
