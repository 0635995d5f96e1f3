#include "audio/silent_output.h"

#include <mutex>

#include "audio/frame_time.h"
#include "audio/manual_clock.h"
#include "audio/steady_clock.h"

namespace audio {

namespace {

std::int64_t nowNs(const ManualClock* manual) {
  return manual ? manual->now().count() : steadyNowNs();
}

class SilentPlayback final : public Playback {
 public:
  SilentPlayback(const ManualClock* manual, const PlaybackSource& source)
      : manual_(manual), rateHz_(source.rateHz), baseFrames_(source.startFrame),
        baseNs_(nowNs(manual)), paused_(source.paused) {}

  std::uint64_t heardFrames() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return heardLocked(nowNs(manual_));
  }
  std::uint64_t consumedFrames() override { return heardFrames(); }
  void setEndFrames(std::uint64_t) override {}

  void setPaused(bool paused) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (paused == paused_) return;
    const std::int64_t now = nowNs(manual_);
    baseFrames_ = heardLocked(now);
    baseNs_ = now;
    paused_ = paused;
  }

  void stop() override {}

 private:
  // From the frame at the last start or pause on at the clock's pace, unless paused.
  std::uint64_t heardLocked(std::int64_t now) const {
    if (paused_ || now <= baseNs_) return baseFrames_;
    return baseFrames_ + framesAfterNs(static_cast<std::uint64_t>(now - baseNs_), rateHz_);
  }

  const ManualClock* const manual_;
  const int rateHz_;
  std::mutex mutex_;  // the three below; never held by a sound-server callback (there is none)
  std::uint64_t baseFrames_;
  std::int64_t baseNs_;
  bool paused_;
};

class SilentOutput final : public OutputDevice {
 public:
  explicit SilentOutput(ManualClock* manual) : manual_(manual) {}
  std::unique_ptr<Playback> play(const PlaybackSource& source, int*) override {
    return std::make_unique<SilentPlayback>(manual_, source);
  }
  ManualClock* manualClock() const override { return manual_; }
  void shutdown() override {}

 private:
  ManualClock* const manual_;
};

}  // namespace

std::unique_ptr<OutputDevice> makeSilentOutput(ManualClock* manualClock) {
  return std::make_unique<SilentOutput>(manualClock);
}

}  // namespace audio
