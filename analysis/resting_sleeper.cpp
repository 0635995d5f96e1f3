#include "analysis/resting_sleeper.h"

#include "analysis/analysis_worker.h"

namespace analysis {

void RestingSleeper::setResting(bool resting) {
  {
    std::lock_guard lock(mutex_);
    if (resting_ == resting) return;
    resting_ = resting;
  }
  if (!resting) restEnded_.notify_all();
}

void RestingSleeper::sleep(std::chrono::nanoseconds pause) {
  std::unique_lock lock(mutex_);
  if (!resting_) {
    lock.unlock();
    sleepRealTime(pause);
    return;
  }
  restEnded_.wait_for(lock, kRestPassPeriod, [this] { return !resting_; });
}

}  // namespace analysis
