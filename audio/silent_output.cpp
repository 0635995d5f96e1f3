#include "audio/silent_output.h"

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
  SilentPlayback(const ManualClock* manual, int rateHz)
      : manual_(manual), rateHz_(rateHz), startNs_(nowNs(manual)) {}

  std::uint64_t heardFrames() override {
    const std::int64_t elapsedNs = nowNs(manual_) - startNs_;
    if (elapsedNs <= 0) return 0;
    return framesAfterNs(static_cast<std::uint64_t>(elapsedNs), rateHz_);
  }
  std::uint64_t consumedFrames() override { return heardFrames(); }
  void setEndFrames(std::uint64_t) override {}
  void stop() override {}

 private:
  const ManualClock* const manual_;
  const int rateHz_;
  const std::int64_t startNs_;
};

class SilentOutput final : public OutputDevice {
 public:
  explicit SilentOutput(ManualClock* manual) : manual_(manual) {}
  std::unique_ptr<Playback> play(const PlaybackSource& source, int*) override {
    return std::make_unique<SilentPlayback>(manual_, source.rateHz);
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
