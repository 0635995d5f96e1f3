#pragma once
// Work on many items side by side, its results handed on in the items' order: the output of a
// run over a library is the same whatever the number of threads.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace cli {

// Runs work(i) for every i in [0, count) on up to threads (>= 1) threads of its own, each
// taking the next item as it is free. On the calling thread: emit(i, result) for each item in
// index order, as soon as it and every earlier item are done; finished(done), when set, after
// every item done (in any order), with the count done so far. work runs on the pool's threads
// and must not touch what emit does without a lock. stop(), when set, is asked before each item
// is taken: once it says true no further item starts, and items never started are neither
// worked nor emitted. Returns the count emitted.
template <class Result>
std::size_t runInOrder(std::size_t count, int threads, const std::function<Result(std::size_t)>& work,
                       const std::function<void(std::size_t, Result&)>& emit,
                       const std::function<void(std::size_t)>& finished = {},
                       const std::function<bool()>& stop = {}) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<Result>> results(count);
  std::size_t nextItem = 0;  // the next item a thread takes
  std::size_t started = 0;   // items taken: no more are taken after a stop
  std::size_t done = 0;
  bool stopped = false;

  auto worker = [&] {
    for (;;) {
      std::size_t item = 0;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped || nextItem == count || (stop && stop())) {
          stopped = stopped || nextItem != count;
          changed.notify_all();
          return;
        }
        item = nextItem++;
        ++started;
      }
      Result result = work(item);
      std::lock_guard<std::mutex> lock(mutex);
      results[item].emplace(std::move(result));
      ++done;
      changed.notify_all();
    }
  };
  const auto poolSize = static_cast<std::size_t>(std::max(threads, 1));
  std::vector<std::thread> pool;
  for (std::size_t i = 0; i < std::min(poolSize, count); ++i) pool.emplace_back(worker);

  std::size_t emitted = 0;
  std::size_t reported = 0;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    changed.wait(lock, [&] {
      return done != reported || (emitted < count && results[emitted]) ||
             ((stopped || nextItem == count) && done == started);
    });
    const std::size_t doneNow = done;
    std::vector<std::pair<std::size_t, Result>> ready;
    for (; emitted < count && results[emitted]; ++emitted) {
      ready.emplace_back(emitted, std::move(*results[emitted]));
      results[emitted].reset();
    }
    const bool over = (stopped || nextItem == count) && done == started && !(emitted < count && results[emitted]);
    lock.unlock();
    if (finished && doneNow != reported) finished(doneNow);
    reported = doneNow;
    for (auto& [item, result] : ready) emit(item, result);
    lock.lock();
    if (over && done == reported) break;
  }
  lock.unlock();
  for (std::thread& thread : pool) thread.join();
  return emitted;
}

}  // namespace cli
