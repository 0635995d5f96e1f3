#pragma once
// The window's frame clock: the window library's elapsed milliseconds less the time spent
// paused, so that the figures stand still while the track is paused and go on from the same
// moment, without a jump, when it resumes. Pure; the drawing thread only.

namespace window {

class PausableClock {
 public:
  // The clock at nowMs (any monotonic millisecond clock, the one pause and resume were given).
  constexpr int elapsedMs(int nowMs) const { return (paused_ ? pausedAtMs_ : nowMs) - pausedTotalMs_; }

  // Stops the clock at nowMs; nothing when already stopped.
  constexpr void pause(int nowMs) {
    if (paused_) return;
    paused_ = true;
    pausedAtMs_ = nowMs;
  }

  // Lets it run again from where it stopped; nothing when running.
  constexpr void resume(int nowMs) {
    if (!paused_) return;
    paused_ = false;
    pausedTotalMs_ += nowMs - pausedAtMs_;
  }

  constexpr bool paused() const { return paused_; }

 private:
  bool paused_ = false;
  int pausedAtMs_ = 0;
  int pausedTotalMs_ = 0;
};

}  // namespace window
