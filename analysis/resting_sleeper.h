#pragma once
// A live session's sleeper that can rest (`--listen` with nothing to hear): the pass's own
// pause (analysis::sleepRealTime) normally; while resting, one pass every kRestPassPeriod,
// woken at once when the rest ends so the analysis follows the sound's return.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace analysis {

class RestingSleeper {
 public:
  static constexpr std::chrono::milliseconds kRestPassPeriod{100};

  // Any thread but a sound server's callback (it locks).
  void setResting(bool resting);

  // The worker's pause before a pass.
  void sleep(std::chrono::nanoseconds pause);

 private:
  std::mutex mutex_;
  std::condition_variable restEnded_;
  bool resting_ = false;  // guarded by mutex_
};

}  // namespace analysis
