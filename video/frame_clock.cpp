#include "video/frame_clock.h"

namespace video {

FrameClock::FrameClock(int fps, std::chrono::nanoseconds passPeriod)
    : fps_(fps), passPeriod_(passPeriod) {}

std::chrono::nanoseconds FrameClock::frameTime(std::int64_t k) const {
  return std::chrono::nanoseconds(k * 1'000'000'000 / fps_);
}

std::int64_t FrameClock::frameMs(std::int64_t k) const { return k * 1000 / fps_; }

std::int64_t FrameClock::passesBy(std::int64_t k) const {
  // n x period <= k / fps  <=>  n <= k x 1e9 / (fps x period), both sides exact integers.
  return k * 1'000'000'000 / (fps_ * passPeriod_.count());
}

std::int64_t FrameClock::framesFor(std::uint64_t lengthFrames, int rateHz) const {
  const auto rate = static_cast<std::uint64_t>(rateHz);
  return static_cast<std::int64_t>((lengthFrames * static_cast<std::uint64_t>(fps_) + rate - 1) /
                                   rate);
}

}  // namespace video
