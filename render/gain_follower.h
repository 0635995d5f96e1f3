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

// The live gain: the loudness heard, in blocks of kBlockMs (each block's mean square read as
// loudness), averaged in decibels: over all blocks for the first kFollowMs, then exponentially
// over about kFollowMs, so a louder or quieter passage moves it over seconds. Blocks under the
// silence gate do not count, so pauses and gaps hold the gain. The gain eases in from 1 over
// the first kEaseMs heard, so a track's first moments do not jump. One thread.
class GainFollower {
 public:
  static constexpr double kBlockMs = 400.0;
  static constexpr double kFollowMs = 10000.0;
  static constexpr double kEaseMs = 3000.0;
  // Blocks under this (BS.1770's absolute gate) are silence.
  static constexpr double kSilentLufs = -70.0;

  // A frame's level: rms (0..1, the first channel's over the frame's reading) heard for
  // spanMs (>= 0, the ms since the previous frame). Returns the gain.
  float follow(float rms, double spanMs);
  // The gain now: 1 until a block above the gate was heard.
  float gain() const { return gain_; }
  // The loudness followed (LUFS, reading the first channel as both channels of a stereo
  // track); nothing before a block was heard.
  std::optional<double> lufs() const;

 private:
  double blockEnergy_ = 0.0;  // the block's mean square x ms so far
  double blockMs_ = 0.0;
  double lufs_ = 0.0;
  double heardMs_ = 0.0;
  float gain_ = 1.0f;
};

}  // namespace render
