#pragma once
// A track's integrated loudness (EBU R128 / ITU-R BS.1770: K-weighted, 400 ms blocks overlapping
// by 75 %, gated at -70 LUFS and 10 LU under the ungated mean), and the gain that brings the
// figures of a quiet master to move as a loud one's do.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "render/gain_follower.h"

namespace video {

// Fed interleaved float samples in order; any thread, one at a time.
class IntegratedLoudness {
 public:
  IntegratedLoudness(int rateHz, int channels);
  void add(const float* interleaved, std::uint64_t frames);
  // LUFS, or nothing for silence (no block above the absolute gate).
  std::optional<double> lufs() const;

 private:
  struct Biquad {
    double b0, b1, b2, a1, a2;
    std::vector<double> z1, z2;  // per channel
  };
  int channels_;
  std::uint64_t blockFrames_, stepFrames_;
  Biquad shelf_, highPass_;
  std::vector<double> stepEnergy_;  // the mean square of each 100 ms step, channels summed
  double energy_ = 0;
  std::uint64_t inStep_ = 0;
};

// The gain's rule, shared with the live window's follower.
using render::gainForLoudness;
using render::kTargetLufs;

// Decodes the file (as the render does) and measures it. Nothing when it cannot be opened or is
// silent. Any thread.
std::optional<double> measureTrackLoudness(const std::filesystem::path& path);

}  // namespace video
