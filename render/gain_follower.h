#pragma once
// The figures' gain for the music's loudness: a render takes it from the whole track's
// integrated loudness, measured before the first frame; the live window follows the loudness
// it hears, slowly, so a quiet master moves the figures as a loud one does. Pure.

#include <optional>

namespace render {

// The loudness the figures were shaped for: a loud modern master.
inline constexpr double kTargetLufs = -9.0;

// The figures' gain for music of lufs: 10^((kTargetLufs - lufs) / 20), kept within 0.5..4;
// 1 for silence.
float gainForLoudness(std::optional<double> lufs);

// The live gain: the mean square of the levels heard so far (all of them for the first
// kFollowMs, then an exponential mean over about kFollowMs), read as loudness. Below the
// silence gate nothing counts, so pauses and gaps hold the gain. The gain eases in from 1 over
// the first kFollowMs heard, so the first seconds of a track do not jump. One thread.
class GainFollower {
 public:
  static constexpr double kFollowMs = 10000.0;
  // Levels under this (-70 dBFS, the loudness gate) are silence.
  static constexpr double kSilentRms = 3.1623e-4;

  // A frame's level: rms (0..1, the first channel's over the frame's reading) heard for
  // spanMs (>= 0, the ms since the previous frame). Returns the gain.
  float follow(float rms, double spanMs);
  // The gain now: 1 until something above the gate was heard.
  float gain() const { return gain_; }
  // Loudness (LUFS) of what was heard, reading the first channel as both channels of a
  // stereo track; nothing before anything was heard.
  std::optional<double> lufs() const;

 private:
  double meanSquare_ = 0.0;
  double heardMs_ = 0.0;
  float gain_ = 1.0f;
};

}  // namespace render
