#include "audio/pulse_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "audio/engine.h"
#include "audio/sample_ring.h"
#include "audio/speaker_map.h"

namespace audio {

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(3);
constexpr pa_usec_t kTargetLatencyUs = 100'000;
constexpr pa_usec_t kRefillIntervalUs = 20'000;

std::int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits, with the main loop locked, until done() holds or the timeout passes. The lock is let go
// while sleeping so the main loop can make progress; never called on the main-loop thread.
template <typename Done>
bool waitLocked(pa_threaded_mainloop* loop, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pa_threaded_mainloop_unlock(loop);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pa_threaded_mainloop_lock(loop);
  }
  return true;
}

class PulsePlayback final : public Playback {
 public:
  PulsePlayback(pa_threaded_mainloop* loop, pa_context* context, const PlaybackSource& source)
      : loop_(loop), context_(context), source_(source),
        frameBytes_(static_cast<std::size_t>(source.channels) * sizeof(float)) {}

  // Creates and connects the server stream at the file's own rate and channel count (the
  // server resamples if it must). Returns an engine error code.
  int start() {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = static_cast<std::uint32_t>(source_.rateHz);
    spec.channels = static_cast<std::uint8_t>(source_.channels);
    if (!pa_sample_spec_valid(&spec)) return kErrorDevice;
    // Each channel on the speaker the file names for it.
    const pa_channel_map map = speakerMapFor(source_.layout.get(), spec.channels);
    if (!pa_channel_map_valid(&map)) return kErrorDevice;
    pa_threaded_mainloop_lock(loop_);
    stream_ = pa_stream_new(context_, "ringbeat", &spec, &map);
    if (!stream_) {
      pa_threaded_mainloop_unlock(loop_);
      return kErrorDevice;
    }
    pa_stream_set_state_callback(stream_, &PulsePlayback::onState, this);
    pa_stream_set_write_callback(stream_, &PulsePlayback::onWritable, this);
    pa_stream_set_underflow_callback(stream_, &PulsePlayback::onUnderflow, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLatencyUs, &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // Not monotonic: the interpolated time may run ahead while the sink starts up and must be
    // allowed to come back; the stream keeps the reported position monotonic itself.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY |
        PA_STREAM_NOT_MONOTONIC);
    bool ready = pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) == 0 &&
                 waitLocked(loop_, [&] {
                   const pa_stream_state_t state = pa_stream_get_state(stream_);
                   return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                 }) &&
                 pa_stream_get_state(stream_) == PA_STREAM_READY;
    if (ready) {
      refill_ = pa_context_rttime_new(context_, pa_rtclock_now() + kRefillIntervalUs,
                                      &PulsePlayback::onRefillTimer, this);
      ready = refill_ != nullptr;
    }
    if (!ready) {
      releaseLocked();
      pa_threaded_mainloop_unlock(loop_);
      return kErrorDevice;
    }
    pa_threaded_mainloop_unlock(loop_);
    return kOk;
  }

  std::uint64_t heardFrames() override {
    if (lost_.load(std::memory_order_acquire)) return steadyFallback();
    std::uint64_t heard = heardAtLastTick_.load(std::memory_order_relaxed);
    pa_threaded_mainloop_lock(loop_);
    pa_usec_t timeUs = 0;
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY &&
        pa_stream_get_time(stream_, &timeUs) == 0) {
      heard = usToFrames(timeUs);
    }
    pa_threaded_mainloop_unlock(loop_);
    if (lost_.load(std::memory_order_acquire)) return steadyFallback();
    if (drained_.load()) return endFrames_.load();
    // Interpolation may run ahead of what the server was given; it cannot have been heard.
    return std::min(heard, delivered_.load(std::memory_order_acquire));
  }

  std::uint64_t consumedFrames() override {
    if (lost_.load(std::memory_order_acquire)) {
      return std::max(steadyFallback(), delivered_.load(std::memory_order_acquire));
    }
    return delivered_.load(std::memory_order_acquire);
  }

  void setEndFrames(std::uint64_t endFrames) override {
    endFrames_.store(endFrames);
    pa_threaded_mainloop_lock(loop_);
    if (stream_ && !lost_.load() && pa_stream_get_state(stream_) == PA_STREAM_READY && !drain_) {
      // Drain plays out what the server holds, even below its start threshold.
      drain_ = pa_stream_drain(stream_, &PulsePlayback::onDrained, this);
    }
    pa_threaded_mainloop_unlock(loop_);
  }

  OutputGlitches glitches() override {
    return {serverUnderruns_.load(std::memory_order_relaxed), ringShort_.load(std::memory_order_relaxed)};
  }

  void stop() override {
    pa_threaded_mainloop_lock(loop_);
    releaseLocked();
    pa_threaded_mainloop_unlock(loop_);
  }

 private:
  std::uint64_t usToFrames(pa_usec_t us) const {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(us) *
                                      static_cast<unsigned>(source_.rateHz) / 1'000'000);
  }

  // After the server went away: on from the last heard frame at the steady clock's pace.
  std::uint64_t steadyFallback() const {
    const std::int64_t elapsedNs = steadyNowNs() - lostBaseNs_.load(std::memory_order_relaxed);
    const std::uint64_t base = lostBaseFrames_.load(std::memory_order_relaxed);
    if (elapsedNs <= 0) return base;
    return base + static_cast<std::uint64_t>(static_cast<__int128>(elapsedNs) * source_.rateHz /
                                             1'000'000'000);
  }

  void releaseLocked() {
    if (refill_) {
      pa_threaded_mainloop_get_api(loop_)->time_free(refill_);
      refill_ = nullptr;
    }
    if (drain_) {
      pa_operation_cancel(drain_);
      pa_operation_unref(drain_);
      drain_ = nullptr;
    }
    if (stream_) {
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
      if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
  }

  // Main-loop thread: copies what the decoder has ready, at most `bytes`. Never blocks, never
  // locks, allocates nothing of its own (the server's buffer comes from pa_stream_begin_write).
  void fill(std::size_t bytes) {
    std::uint64_t delivered = delivered_.load(std::memory_order_relaxed);
    std::uint64_t wanted = std::min<std::uint64_t>(bytes / frameBytes_,
                                                   source_.ring->writtenFrames() - delivered);
    while (wanted > 0) {
      void* buffer = nullptr;
      std::size_t room = wanted * frameBytes_;
      if (pa_stream_begin_write(stream_, &buffer, &room) < 0 || !buffer || room < frameBytes_) {
        if (buffer) pa_stream_cancel_write(stream_);
        return;
      }
      const std::uint64_t frames = std::min<std::uint64_t>(wanted, room / frameBytes_);
      source_.ring->copyPresent(delivered, frames, static_cast<float*>(buffer));
      if (pa_stream_write(stream_, buffer, frames * frameBytes_, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        return;
      }
      delivered += frames;
      wanted -= frames;
      delivered_.store(delivered, std::memory_order_release);
    }
  }

  static void onWritable(pa_stream*, std::size_t bytes, void* opaque) {
    auto* self = static_cast<PulsePlayback*>(opaque);
    const std::uint64_t written = self->source_.ring->writtenFrames();
    const std::uint64_t delivered = self->delivered_.load(std::memory_order_relaxed);
    // Short only once playing (the first request may come before the first decoded chunk)
    // and while decoding still has frames to give.
    if (delivered > 0 && written - delivered < bytes / self->frameBytes_ &&
        written < self->source_.lengthFrames &&
        self->endFrames_.load(std::memory_order_relaxed) == ~std::uint64_t{0}) {
      self->ringShort_.fetch_add(1, std::memory_order_relaxed);
    }
    self->fill(bytes);
  }

  // Once every frame has been handed over, running dry is the end of the track, not a glitch.
  static void onUnderflow(pa_stream*, void* opaque) {
    auto* self = static_cast<PulsePlayback*>(opaque);
    if (self->endFrames_.load(std::memory_order_relaxed) != ~std::uint64_t{0}) return;
    self->serverUnderruns_.fetch_add(1, std::memory_order_relaxed);
  }

  // The server asks for data only when it needs some; when the decoder was not ready at that
  // moment, this tick writes what it has since. It also notes the heard position for the case
  // that the server goes away.
  static void onRefillTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                            void* opaque) {
    auto* self = static_cast<PulsePlayback*>(opaque);
    if (self->stream_ && pa_stream_get_state(self->stream_) == PA_STREAM_READY) {
      const std::size_t writable = pa_stream_writable_size(self->stream_);
      if (writable != static_cast<std::size_t>(-1) && writable > 0) self->fill(writable);
      pa_usec_t timeUs = 0;
      if (pa_stream_get_time(self->stream_, &timeUs) == 0) self->noteHeard(self->usToFrames(timeUs));
    }
    pa_context_rttime_restart(self->context_, event, pa_rtclock_now() + kRefillIntervalUs);
    (void)api;
  }

  void noteHeard(std::uint64_t frames) {
    frames = std::min(frames, delivered_.load(std::memory_order_relaxed));
    heardAtLastTick_.store(frames, std::memory_order_relaxed);
    heardAtLastTickNs_.store(steadyNowNs(), std::memory_order_relaxed);
  }

  static void onState(pa_stream* stream, void* opaque) {
    auto* self = static_cast<PulsePlayback*>(opaque);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (PA_STREAM_IS_GOOD(state) || self->lost_.load()) return;
    // The server (or our stream on it) is gone: go on silently from the last heard frame.
    self->lostBaseFrames_.store(self->heardAtLastTick_.load(std::memory_order_relaxed),
                                std::memory_order_relaxed);
    self->lostBaseNs_.store(self->heardAtLastTick_.load() == 0 ? steadyNowNs()
                                                               : self->heardAtLastTickNs_.load(),
                            std::memory_order_relaxed);
    self->lost_.store(true, std::memory_order_release);
  }

  static void onDrained(pa_stream*, int success, void* opaque) {
    auto* self = static_cast<PulsePlayback*>(opaque);
    if (success) self->drained_.store(true);
  }

  pa_threaded_mainloop* const loop_;
  pa_context* const context_;
  const PlaybackSource source_;
  const std::size_t frameBytes_;
  // Touched with the main loop locked (or on its thread).
  pa_stream* stream_ = nullptr;
  pa_time_event* refill_ = nullptr;
  pa_operation* drain_ = nullptr;

  std::atomic<std::uint64_t> delivered_{0};  // frames handed to the server; main-loop thread writes
  std::atomic<std::uint64_t> endFrames_{~std::uint64_t{0}};
  std::atomic<bool> drained_{false};
  std::atomic<std::uint64_t> heardAtLastTick_{0};
  std::atomic<std::int64_t> heardAtLastTickNs_{0};
  std::atomic<bool> lost_{false};
  std::atomic<std::uint64_t> serverUnderruns_{0};
  std::atomic<std::uint64_t> ringShort_{0};
  std::atomic<std::uint64_t> lostBaseFrames_{0};
  std::atomic<std::int64_t> lostBaseNs_{0};
};

class PulseOutput final : public OutputDevice {
 public:
  // Returns kOk once connected to a running server.
  int connect() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return kErrorDevice;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "ringbeat");
    if (!context_) return kErrorDevice;
    if (pa_threaded_mainloop_start(loop_) < 0) return kErrorDevice;
    pa_threaded_mainloop_lock(loop_);
    bool ready = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0 &&
                 waitLocked(loop_, [&] {
                   const pa_context_state_t state = pa_context_get_state(context_);
                   return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                 }) &&
                 pa_context_get_state(context_) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(loop_);
    return ready ? kOk : kErrorDevice;
  }

  std::unique_ptr<Playback> play(const PlaybackSource& source, int* error) override {
    auto playback = std::make_unique<PulsePlayback>(loop_, context_, source);
    *error = playback->start();
    if (*error != kOk) return nullptr;
    return playback;
  }

  void shutdown() override {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (context_) {
      if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }

 private:
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

}  // namespace

std::unique_ptr<OutputDevice> makePulseOutput(int* error) {
  auto output = std::make_unique<PulseOutput>();
  *error = output->connect();
  if (*error != kOk) {
    output->shutdown();
    return nullptr;
  }
  return output;
}

}  // namespace audio
