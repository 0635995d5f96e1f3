#pragma once
// The time a stage of the render takes: wall time and the calling thread's own CPU time, summed
// over the stage's runs. The two differ where the stage waits (on a driver's threads, on a
// lock) or is kept from a core by other work.

#include <time.h>

#include <chrono>

namespace video {

struct StageTime {
  std::chrono::nanoseconds wall{};
  std::chrono::nanoseconds cpu{};  // the measuring thread's own; not other threads it waits on

  StageTime& operator+=(const StageTime& other) {
    wall += other.wall;
    cpu += other.cpu;
    return *this;
  }
};

// The calling thread's CPU time so far.
inline std::chrono::nanoseconds threadCpuNow() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Marks a moment on the calling thread; lap(&stage) adds the time since the last mark to stage
// and marks again. One thread only.
class StageTimer {
 public:
  StageTimer() : wall_(std::chrono::steady_clock::now()), cpu_(threadCpuNow()) {}

  void lap(StageTime* stage) {
    const auto wall = std::chrono::steady_clock::now();
    const auto cpu = threadCpuNow();
    stage->wall += wall - wall_;
    stage->cpu += cpu - cpu_;
    wall_ = wall;
    cpu_ = cpu;
  }

 private:
  std::chrono::steady_clock::time_point wall_;
  std::chrono::nanoseconds cpu_;
};

}  // namespace video
