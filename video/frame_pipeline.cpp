#include "video/frame_pipeline.h"

#include "render/gl_figure_sink.h"
#include "render/wide_line_sink.h"
#include "video/gl_overlay.h"
#include "video/offscreen_gl.h"

namespace video {

using Clock = std::chrono::steady_clock;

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
  p.changed_.wait(lock, [&p, threads] { return p.failed_ || p.contextsReady_ == threads; });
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
  const auto start = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  Slot& slot = slots_[submitted_ % slots_.size()];
  changed_.wait(lock, [&] { return failed_ || slot.state == SlotState::kFree; });
  times_.waiting += Clock::now() - start;
  if (failed_) return nullptr;
  slot.state = SlotState::kFilling;
  lock.unlock();
  slot.recording.clear();
  return &slot.recording;
}

void FramePipeline::submit(std::uint64_t audioFrameTarget) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[submitted_ % slots_.size()];
    if (slot.state != SlotState::kFilling) return;  // no nextRecording() before: nothing to send
    slot.audioFrameTarget = audioFrameTarget;
    slot.state = SlotState::kComposed;
    ++submitted_;
  }
  changed_.notify_all();
}

void FramePipeline::draw(const PipelineSettings& settings, int index) {
  std::string error;
  std::unique_ptr<OffscreenGl> gl =
      OffscreenGl::create(settings.widthPx, settings.heightPx, settings.samples, &error);
  std::unique_ptr<FrameConverter> converter =
      gl ? FrameConverter::create(settings.widthPx, settings.heightPx, &error) : nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!converter) {
      failWith(error);
    } else {
      if (index == 0) renderer_ = gl->renderer();
      ++contextsReady_;
    }
  }
  changed_.notify_all();
  if (!converter) return;
  if (settings.prepareContext) settings.prepareContext();

  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(settings.widthPx) *
                                 static_cast<std::size_t>(settings.heightPx) * 4);
  render::GlFigureSink glSink;
  render::WideLineSink wideSink(glSink, settings.lineWidthUnits > 0 ? settings.lineWidthUnits : 1);
  render::FigureSink& sink = settings.lineWidthUnits > 0 ? static_cast<render::FigureSink&>(wideSink)
                                                         : glSink;
  std::unique_ptr<GlOverlay> overlay;
  if (settings.overlay && !settings.overlay->empty()) {
    overlay = std::make_unique<GlOverlay>(*settings.overlay, settings.widthPx, settings.heightPx);
  }
  PipelineTimes mine;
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
    auto mark = Clock::now();
    gl->beginFrame();
    if (overlay) overlay->drawUnder();
    slot->recording.replay(sink);
    if (overlay) overlay->drawOver();
    gl->finishFrame();
    auto now = Clock::now();
    mine.rasterising += now - mark;
    mark = now;
    gl->readFrame(rgba.data());
    now = Clock::now();
    mine.readBack += now - mark;
    mark = now;
    const bool ok = converter->convert(rgba.data(), &slot->converted, &error);
    mine.conversion += Clock::now() - mark;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot->state = SlotState::kDrawn;
      if (!ok) failWith(error);
    }
    changed_.notify_all();
    if (!ok) break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  times_.rasterising += mine.rasterising;
  times_.readBack += mine.readBack;
  times_.conversion += mine.conversion;
}

void FramePipeline::encode() {
  Clock::duration encoding{};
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
    const auto start = Clock::now();
    std::string error;
    const bool ok = writer_.writeConverted(slot->converted, &error) &&
                    audio_.feedUntil(slot->audioFrameTarget, writer_, &error);
    encoding += Clock::now() - start;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot->state = SlotState::kFree;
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
  const auto start = Clock::now();
  const bool ok = audio_.feedUntil(~std::uint64_t{0}, writer_, error) && writer_.finish(error);
  times_.encoding += Clock::now() - start;
  return ok;
}

}  // namespace video
