#pragma once
// Tempogram: the autocorrelation of the onset strength, over the whole file and over the last
// seconds.
//
// The onset strength first loses its slow part (a centred moving mean is taken off, so a fade
// or a held pad adds no false periodicity); then, for every lag up to the longest period of
// interest, the products of the signal with its past are summed. The whole-file sums give the
// file's tempo; sums whose terms fade with a time constant of a few seconds give the local one.
// Each frame costs two multiply-adds per lag; the memory is fixed by the longest lag.

#include <cstdint>
#include <vector>

namespace tempo {

class Tempogram {
 public:
  // frameSeconds > 0: spacing of the pushed onset frames. maxLagSeconds: longest lag kept
  // (lags 0 .. maxLagSeconds / frameSeconds). localSeconds > 0: time constant of the local sums;
  // 0: the whole file's sums alone (local() stays zero), at half the cost per frame.
  Tempogram(double frameSeconds, double maxLagSeconds, double localSeconds);

  // Takes the next onset frame. Calling thread only.
  void push(float onset);

  // Autocorrelation by lag in frames (index 0 is the energy); all zero before any frame has
  // gone through the moving mean.
  const std::vector<double>& wholeFile() const { return whole_; }
  const std::vector<double>& local() const { return local_; }

  double frameSeconds() const { return frameSeconds_; }
  // Audio time that has gone into the sums, in seconds: the pushed frames less the half of the
  // moving mean that lies ahead of its centre (1.5 s).
  double correlatedSeconds() const { return static_cast<double>(correlated_) * frameSeconds_; }
  // Frames pushed so far.
  std::uint64_t pushedFrames() const { return pushed_; }

 private:
  void correlate(float value);

  double frameSeconds_;
  int halfMean_;                 // the moving mean spans 2 halfMean_ + 1 frames
  std::vector<float> raw_;       // the last 2 halfMean_ + 1 onset frames, a ring
  std::uint64_t pushed_ = 0;
  double rawSum_ = 0.0;
  std::vector<float> past_;      // the last lags + 1 detrended frames, a ring
  std::uint64_t correlated_ = 0;
  double localDecay_;
  bool keepLocal_;
  std::vector<double> whole_;
  std::vector<double> local_;
};

}  // namespace tempo
