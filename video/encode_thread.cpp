/*
 * Runs video and audio encoding on a worker thread, fed by a fixed pool of frame buffers. A buffer
 * goes from free_ to the drawing thread, through queued_ to run(), and back to free_. One mutex
 * guards both queues and the flags, and one condition variable serves both directions. A failed
 * job stops the worker and makes freeBuffer() return nullptr.
 */
#include "video/encode_thread.h"

namespace video {

EncodeThread::EncodeThread(VideoWriter& writer, TrackAudio& audio, std::size_t frameBytes,
                           int buffers)
    : writer_(writer), audio_(audio) {
  buffers_.resize(static_cast<std::size_t>(buffers));
  for (std::vector<std::uint8_t>& buffer : buffers_) {
    buffer.resize(frameBytes);
    free_.push_back(buffer.data());
  }
  // Started last, when the pool is filled, since run() uses the other members at once.
  thread_ = std::thread([this] { run(); });
}

EncodeThread::~EncodeThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    // Dropping queued frames counts as a failure; a job already being encoded still runs to its
    // end before the join.
    failed_ = failed_ || !queued_.empty();
    queued_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::uint8_t* EncodeThread::freeBuffer() {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return failed_ || !free_.empty(); });
  waitingTime_ += std::chrono::steady_clock::now() - start;
  if (failed_) return nullptr;
  std::uint8_t* buffer = free_.front();
  free_.pop_front();
  return buffer;
}

void EncodeThread::submit(std::uint8_t* buffer, std::uint64_t audioFrameTarget) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back({buffer, audioFrameTarget});
  }
  changed_.notify_all();
}

void EncodeThread::run() {
  for (;;) {
    Job job{};
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return closing_ || !queued_.empty(); });
      // Closing alone does not end the loop: jobs queued before finish() are still taken, in
      // order.
      if (queued_.empty()) return;  // closing, everything done
      job = queued_.front();
      queued_.pop_front();
    }
    // Encoding happens outside the lock, so the drawing thread can take and submit buffers
    // meanwhile.
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    const bool ok = writer_.writeVideo(job.buffer, &error) &&
                    audio_.feedUntil(job.audioFrameTarget, writer_, &error);
    encodingTime_ += std::chrono::steady_clock::now() - start;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      free_.push_back(job.buffer);
      if (!ok) {
        failed_ = true;
        error_ = error;
        closing_ = true;
        queued_.clear();
      }
    }
    // Wakes a drawing thread waiting for a buffer, on failure as well as success.
    changed_.notify_all();
    if (!ok) return;
  }
}

bool EncodeThread::finish(std::string* error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
  // Read without the lock: after the join no other thread writes it.
  if (failed_) {
    *error = error_;
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  // The largest 64-bit target asks for all the remaining audio. The writer is used on the calling
  // thread here, which the join above makes possible.
  const bool ok = audio_.feedUntil(~std::uint64_t{0}, writer_, error) && writer_.finish(error);
  encodingTime_ += std::chrono::steady_clock::now() - start;
  return ok;
}

}  // namespace video
