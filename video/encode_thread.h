#pragma once
// Encoding beside drawing: frames read back on the drawing thread are handed to a thread of
// their own, which converts and encodes them and feeds the audio up to each frame's end, so
// the two stages overlap instead of adding up. A few frame buffers circulate between them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "video/track_audio.h"
#include "video/video_writer.h"

namespace video {

class EncodeThread {
 public:
  // frameBytes: the size of one read-back frame. buffers: how many frames may be in flight, >= 2.
  // writer and audio are used only by the encoding thread from now on, until finish().
  EncodeThread(VideoWriter& writer, TrackAudio& audio, std::size_t frameBytes, int buffers);
  ~EncodeThread();  // stops the thread; an unfinished file stays unfinished
  EncodeThread(const EncodeThread&) = delete;
  EncodeThread& operator=(const EncodeThread&) = delete;

  // A free buffer for the next frame, waiting while every buffer is in flight; nullptr once the
  // encoding has failed. Drawing thread only, as are the calls below.
  std::uint8_t* freeBuffer();
  // Queues the frame in buffer (from freeBuffer), then the audio up to audioFrameTarget frames.
  void submit(std::uint8_t* buffer, std::uint64_t audioFrameTarget);
  // Encodes what is queued and the rest of the audio, then finishes the file. false with
  // *error set if any step failed.
  bool finish(std::string* error);

  // Time the encoding thread spent encoding, and the drawing thread waiting for a buffer.
  std::chrono::steady_clock::duration encodingTime() const { return encodingTime_; }
  std::chrono::steady_clock::duration waitingTime() const { return waitingTime_; }

 private:
  struct Job {
    std::uint8_t* buffer;
    std::uint64_t audioFrameTarget;
  };
  void run();

  VideoWriter& writer_;
  TrackAudio& audio_;
  std::vector<std::vector<std::uint8_t>> buffers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint8_t*> free_;  // guarded by mutex_
  std::deque<Job> queued_;          // guarded by mutex_
  bool closing_ = false;            // guarded by mutex_: no more jobs will come
  bool failed_ = false;             // guarded by mutex_
  std::string error_;               // guarded by mutex_
  std::chrono::steady_clock::duration encodingTime_{};  // written by the thread, read after join
  std::chrono::steady_clock::duration waitingTime_{};   // drawing thread only
  std::thread thread_;
};

}  // namespace video
