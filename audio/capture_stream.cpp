#include "audio/capture_stream.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "audio/sample_ring.h"

namespace audio {

CaptureStream::CaptureStream(std::unique_ptr<Capture> capture)
    : capture_(std::move(capture)),
      ring_(&capture_->ring()),
      rateHz_(capture_->rateHz()),
      channels_(capture_->channels()),
      lengthFrames_(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) /
                    (static_cast<std::uint64_t>(capture_->channels()) * 2)) {}

bool CaptureStream::enter() {
  callers_.fetch_add(1);
  if (!closing_.load()) return true;
  callers_.fetch_sub(1);
  return false;
}

void CaptureStream::leave() { callers_.fetch_sub(1); }

int CaptureStream::play(bool) { return kOk; }

std::uint64_t CaptureStream::positionFrames() {
  const std::uint64_t captured = ring_->writtenFrames();
  const std::uint64_t delay = capture_->heardDelayFrames();
  const std::uint64_t position = captured > delay ? captured - delay : 0;
  std::uint64_t previous = lastPosition_.load();
  while (previous < position && !lastPosition_.compare_exchange_weak(previous, position)) {
  }
  return std::max(previous, position);
}

void CaptureStream::readFrames(std::int64_t firstFrame, std::uint64_t frames, float* out) {
  ring_->read(firstFrame, frames, out);
}

void CaptureStream::readMonoFrames(std::int64_t firstFrame, std::uint64_t frames, float* out) {
  ring_->readMono(firstFrame, frames, out);
}

void CaptureStream::shutdown() {
  closing_.store(true);
  while (callers_.load() != 0) std::this_thread::yield();
  capture_->stop();
}

}  // namespace audio
