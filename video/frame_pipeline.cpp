#include "video/frame_pipeline.h"

namespace video {

FramePipeline::FramePipeline(VideoWriter& writer, TrackAudio& audio, std::size_t slots)
    : writer_(writer), audio_(audio), slots_(slots) {}

std::unique_ptr<FramePipeline> FramePipeline::start(const PipelineSettings& settings,
                                                    VideoWriter& writer, TrackAudio& audio,
                                                    std::string* error) {
  const int threads = std::max(1, settings.drawingThreads);
  // A frame being composed, one on each drawing thread, one being encoded and a few waiting
  // between the stages, so that no stage stalls on another's jitter.
  std::unique_ptr<FramePipeline> pipeline(
      new FramePipeline(writer, audio, static_cast<std::size_t>(2 * threads + 2)));
  FramePipeline& p = *pipeline;
  for (int i = 0; i < threads; ++i) {
    p.drawing_.emplace_back([&p, settings, i] { p.draw(settings, i); });
  }
  std::unique_lock<std::mutex> lock(p.mutex_);
  p.changed_.wait(lock, [&p, threads] { return p.failed_ || p.drawersReady_ == threads; });
  if (p.failed_) {
    *error = p.error_;
    lock.unlock();
    return nullptr;  // the destructor stops the threads that did start
  }
  lock.unlock();
  p.encoding_ = std::thread([&p] { p.encode(); });
  return pipeline;
}

FramePipeline::~FramePipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    if (encoded_ < submitted_) failWith("stopped before every frame was written");
  }
  changed_.notify_all();
  for (std::thread& thread : drawing_) {
    if (thread.joinable()) thread.join();
  }
  if (encoding_.joinable()) encoding_.join();
}

void FramePipeline::failWith(const std::string& error) {
  if (!failed_) error_ = error;
  failed_ = true;
}

render::FigureRecording* FramePipeline::nextRecording() {
  std::unique_lock<std::mutex> lock(mutex_);
  Slot& slot = slots_[submitted_ % slots_.size()];
  changed_.wait(lock, [&] { return failed_ || slot.state == SlotState::kFree; });
  if (failed_) return nullptr;
  slot.state = SlotState::kFilling;
  lock.unlock();
  slot.recording.clear();
  return &slot.recording;
}

void FramePipeline::submit(std::uint64_t audioFrameTarget, FrameLyrics lyrics) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[submitted_ % slots_.size()];
    if (slot.state != SlotState::kFilling) return;  // no nextRecording() before: nothing to send
    slot.audioFrameTarget = audioFrameTarget;
    slot.lyrics = std::move(lyrics);
    slot.state = SlotState::kComposed;
    ++submitted_;
  }
  changed_.notify_all();
}

void FramePipeline::draw(const PipelineSettings& settings, int index) {
  std::string error;
  std::unique_ptr<FrameDrawer> drawer = makeFrameDrawer(settings.drawing, &error);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!drawer) {
      failWith(error);
    } else {
      if (index == 0) renderer_ = drawer->renderer();
      ++drawersReady_;
    }
  }
  changed_.notify_all();
  if (!drawer) return;

  DrawingTimes mine;
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return failed_ || closing_ || takenToDraw_ < submitted_; });
      if (failed_ || takenToDraw_ == submitted_) break;
      slot = &slots_[takenToDraw_ % slots_.size()];
      slot->state = SlotState::kDrawing;
      ++takenToDraw_;
    }
    const bool ok = drawer->draw(slot->recording, slot->lyrics, &slot->converted, &mine, &error);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot->state = SlotState::kDrawn;
      if (!ok) failWith(error);
    }
    changed_.notify_all();
    if (!ok) break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  times_.drawing.rasterising += mine.rasterising;
  times_.drawing.readBack += mine.readBack;
  times_.drawing.conversion += mine.conversion;
}

void FramePipeline::encode() {
  StageTime encoding;
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] {
        return failed_ || (closing_ && encoded_ == submitted_) ||
               (encoded_ < submitted_ &&
                slots_[encoded_ % slots_.size()].state == SlotState::kDrawn);
      });
      if (failed_ || encoded_ == submitted_) break;
      slot = &slots_[encoded_ % slots_.size()];
    }
    StageTimer timer;
    std::string error;
    const bool ok = writer_.writeConverted(slot->converted, &error) &&
                    audio_.feedUntil(slot->audioFrameTarget, writer_, &error);
    timer.lap(&encoding);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot->state = SlotState::kFree;
      slot->lyrics = {};  // the line's images go once no frame holds them
      ++encoded_;
      if (!ok) failWith(error);
    }
    changed_.notify_all();
    if (!ok) break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  times_.encoding += encoding;
}

bool FramePipeline::finish(std::string* error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : drawing_) thread.join();
  encoding_.join();
  if (failed_) {
    *error = error_;
    return false;
  }
  StageTimer timer;
  const bool ok = audio_.feedUntil(~std::uint64_t{0}, writer_, error) && writer_.finish(error);
  timer.lap(&times_.encoding);
  return ok;
}

}  // namespace video
