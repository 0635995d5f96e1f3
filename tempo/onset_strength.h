#pragma once
// Onset strength: how much new energy appears, as a signal at a fixed frame rate.
//
// Each spectrum is summed into log-spaced bands, each band log-compressed (so that a quiet hat
// and a loud kick both count, and loudness changes matter less than new sounds), and the rises
// of the bands since the previous spectrum are added up (half-wave rectified spectral flux).
// Spectra arrive at whatever spacing the caller has (a pass period); the flux of the step from
// one spectrum to the next is spread evenly over that step's time and the signal is read out
// in frames of fixed length, so the tempo stages do not depend on the pass period. The flux of
// the bands from 3 kHz up (hats, cymbals, the noise of a snare) can be read out beside it,
// in the same frames: the fastest regular pulse there tells the beat's level.

#include <cstdint>
#include <vector>

namespace tempo {

class OnsetStrength {
 public:
  // spectrumValues magnitudes per spectrum (lowest frequency first, bin k at k x rate / (2 x
  // spectrumValues)), at least 64. frameSeconds > 0: the length of one output frame.
  OnsetStrength(int spectrumValues, double frameSeconds);

  // Takes the spectrum heard at audio time endSeconds (not earlier than the previous one's).
  // Frames that end at or before endSeconds are appended to frames: frame i covers audio time
  // [i, i + 1) x frameSeconds from 0. The first spectrum only sets the reference. Calling thread only; cost: one pass over the magnitudes and a log per
  // band, no allocation once frames has room.
  void push(const float* magnitudes, double endSeconds, std::vector<float>& frames);
  // The same, and the high bands' frames appended to highFrames, one for each of frames.
  void push(const float* magnitudes, double endSeconds, std::vector<float>& frames,
            std::vector<float>& highFrames);

  int bandCount() const { return static_cast<int>(bandStarts_.size()) - 1; }

 private:
  void pushInto(const float* magnitudes, double endSeconds, std::vector<float>& frames,
                std::vector<float>* highFrames);

  std::vector<int> bandStarts_;  // band b spans bins [bandStarts_[b], bandStarts_[b + 1])
  std::vector<float> bandWeights_;  // 1 / width: a mean per band, whatever its width
  std::vector<float> previous_;
  std::vector<float> current_;
  double frameSeconds_;
  bool started_ = false;
  double lastSeconds_ = 0.0;
  std::size_t firstHighBand_ = 0;
  double frameFill_ = 0.0;        // flux gathered so far in the open frame
  double highFill_ = 0.0;         // the high bands' share of it
  std::uint64_t openFrame_ = 0;   // index of the open frame: [i, i + 1) x frameSeconds
};

}  // namespace tempo
