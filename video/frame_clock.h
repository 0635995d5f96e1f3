#pragma once
// The render's timing: frame k stands for t_k = k / fps seconds of the track, analysis passes
// fall every passPeriod of audio, and the figures' clock reads whole milliseconds that follow
// t_k without drift. Exact integer arithmetic throughout, so hours of frames agree with the
// audio to the nanosecond.

#include <chrono>
#include <cstdint>

namespace video {

class FrameClock {
 public:
  // fps: 1..1000. passPeriod: > 0, a whole number of nanoseconds.
  FrameClock(int fps, std::chrono::nanoseconds passPeriod);

  // t_k rounded down to the nanosecond. k >= 0.
  std::chrono::nanoseconds frameTime(std::int64_t k) const;
  // t_k rounded down to the millisecond: successive differences add up to it exactly.
  std::int64_t frameMs(std::int64_t k) const;
  // How many passes (at passPeriod, 2 x passPeriod, ...) lie at or before t_k.
  std::int64_t passesBy(std::int64_t k) const;
  // The time of pass n (n >= 1): n x passPeriod.
  std::chrono::nanoseconds passTime(std::int64_t n) const { return n * passPeriod_; }
  // Frames covering a track of lengthFrames samples at rateHz (> 0): the least count whose
  // frames reach its end, ceil(lengthFrames x fps / rateHz).
  std::int64_t framesFor(std::uint64_t lengthFrames, int rateHz) const;

  // The least frame at or after ms (>= 0) of the track.
  std::int64_t frameAtOrAfterMs(std::int64_t ms) const { return (ms * fps_ + 999) / 1000; }

  int fps() const { return fps_; }

 private:
  int fps_;
  std::chrono::nanoseconds passPeriod_;
};

}  // namespace video
