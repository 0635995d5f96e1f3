#pragma once
// When the window of `--listen` may rest: after kQuietMsBeforeRest without sound it draws one
// frame every kRestFramePeriodMs, and at the first reading with sound it draws every frame
// again. Pure: the window pushes every loudness reading (after each frame, and between frames
// at rest every kRestWatchPeriodMs) with the time it was taken.
//
// Rules:
// - A reading is sound when the loudness level (100 x the first channel's RMS) is at least
//   kSoundLevel; no reading yet counts as sound, so the window starts at full rate.
// - It rests once the latest reading comes kQuietMsBeforeRest or more after the last sound.
// - At rest a frame is due kRestFramePeriodMs after the last one drawn.

namespace window {

class FrameRest {
 public:
  static constexpr int kQuietMsBeforeRest = 5000;
  static constexpr int kRestFramePeriodMs = 250;
  static constexpr int kRestWatchPeriodMs = 20;  // a full-rate frame's pause
  static constexpr float kSoundLevel = 0.05f;    // RMS 5e-4, about -66 dBFS

  void heard(int timeMs, float loudnessLevel);
  void drawn(int timeMs);

  bool resting() const;
  bool frameDue(int timeMs) const;

 private:
  bool heardAny_ = false;
  int lastReadingMs_ = 0;
  int lastSoundMs_ = 0;
  int lastFrameMs_ = 0;
};

}  // namespace window
