#include "audio/pulse/capture.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "audio/capture_timing.h"
#include "audio/engine.h"
#include "audio/pulse/connection.h"
#include "audio/pulse/inventory.h"
#include "audio/sample_ring.h"
#include "audio/steady_clock.h"

namespace audio {

namespace {

// Asked of the server for every record stream: it hands data over about this often.
constexpr pa_usec_t kFragmentUs = 10'000;
// The tick appends silence for a server that delivers nothing, and asks the server again for
// its sinks every kTicksPerRefresh ticks (the latency, a sink that came back).
constexpr pa_usec_t kTickUs = 100'000;
constexpr int kTicksPerRefresh = 5;
// The ring holds the heard delay, the reads' windows (a 4096-frame spectrum, 1 s of level)
// and room for the readers to be late.
constexpr double kRingSeconds = 6.0;
constexpr std::uint64_t kSilenceChunkFrames = 1024;

class PulseCapture;

// What the server's late answers reach: the capture while it runs, nothing after it stopped.
struct AnswerTarget {
  PulseCapture* capture = nullptr;
};

class PulseCapture final : public Capture, private ServerListener {
 public:
  PulseCapture(PulseConnection& connection, std::string requested)
      : connection_(connection), loop_(connection.loop()), requested_(std::move(requested)),
        target_(std::make_shared<AnswerTarget>()) {
    target_->capture = this;
  }

  // Chooses the source, learns its format, opens the stream and waits for it to run. Returns
  // an engine error code.
  int start() {
    pa_threaded_mainloop_lock(loop_);
    int result = kErrorDevice;
    if (readyContextLocked()) {
      connection_.addListenerLocked(this);
      refreshLocked();
      const bool answered = waitLocked(loop_, [&] { return answered_; });
      result = answered ? startResult_ : kErrorDevice;
      if (result == kOk) {
        const bool running = waitLocked(loop_, [&] {
          return !stream_ || pa_stream_get_state(stream_) != PA_STREAM_CREATING;
        }) && stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
        if (!running) result = kErrorDevice;
      }
      if (result == kOk) {
        sinceNs_ = steadyNowNs();
        tick_ = newLoopTimer(connection_.api(), kTickUs, &PulseCapture::onTick, this);
        if (!tick_) result = kErrorDevice;
      }
    }
    if (result != kOk) releaseLocked();
    pa_threaded_mainloop_unlock(loop_);
    return result;
  }

  int rateHz() const override { return static_cast<int>(spec_.rate); }
  int channels() const override { return spec_.channels; }
  const SampleRing& ring() const override { return *ring_; }
  std::uint64_t heardDelayFrames() const override {
    return delayFrames_.load(std::memory_order_relaxed);
  }

  void stop() override {
    pa_threaded_mainloop_lock(loop_);
    releaseLocked();
    pa_threaded_mainloop_unlock(loop_);
  }

 private:
  // The connection's context when it is ready, else nullptr. Never kept: the connection frees a
  // lost context when it tries a new one. Main loop locked.
  pa_context* readyContextLocked() const {
    pa_context* context = connection_.contextLocked();
    return context && pa_context_get_state(context) == PA_CONTEXT_READY ? context : nullptr;
  }

  // Asks the server what it has; onInventory acts on the answer. One question at a time, and
  // one more after it when something changed meanwhile. Main loop locked.
  void refreshLocked() {
    if (asking_) {
      askAgain_ = true;
      return;
    }
    pa_context* context = readyContextLocked();
    if (!context) return;
    asking_ = true;
    std::weak_ptr<AnswerTarget> target = target_;
    const unsigned generation = generation_;
    queryInventoryLocked(context, [target, generation](bool ok, PulseInventory& answer) {
      const std::shared_ptr<AnswerTarget> alive = target.lock();
      if (alive && alive->capture) alive->capture->onInventory(generation, ok, answer);
    });
  }

  // Main-loop thread: the server's answer. The first one fixes the format; every one moves
  // the stream to the source now chosen (the default sink's monitor may have changed) and
  // takes the monitored sink's latency.
  void onInventory(unsigned generation, bool ok, PulseInventory& answer) {
    if (generation != generation_) return;  // asked of a context since lost
    asking_ = false;
    if (ok) {
      const std::optional<SourceChoice> choice = chooseSource(answer.inventory, requested_);
      if (!answered_) {
        answered_ = true;
        startResult_ = choice ? fixFormat(*choice->source, answer) : requested_.empty() ? kErrorDevice : kErrorSourceName;
        if (startResult_ != kOk) return;
      }
      if (choice) follow(*choice);
    } else if (!answered_) {
      answered_ = true;
      startResult_ = kErrorDevice;
      return;
    }
    if (askAgain_) {
      askAgain_ = false;
      refreshLocked();
    }
  }

  // The ring's format: the first source's own rate, channels and channel map.
  int fixFormat(const ServerSource& source, const PulseInventory& answer) {
    spec_.format = PA_SAMPLE_FLOAT32LE;
    spec_.rate = static_cast<std::uint32_t>(source.rateHz);
    spec_.channels = static_cast<std::uint8_t>(std::clamp(source.channels, 1, kMaxChannels));
    const auto at = static_cast<std::size_t>(&source - answer.inventory.sources.data());
    map_ = answer.sourceMaps[at];
    if (map_.channels != spec_.channels || !pa_channel_map_valid(&map_)) {
      pa_channel_map_init_auto(&map_, spec_.channels, PA_CHANNEL_MAP_DEFAULT);
    }
    if (!pa_sample_spec_valid(&spec_) || !pa_channel_map_valid(&map_)) return kErrorDevice;
    ring_ = std::make_unique<SampleRing>(
        spec_.channels, static_cast<std::uint64_t>(kRingSeconds * source.rateHz));
    zeros_.assign(kSilenceChunkFrames * spec_.channels, 0.0f);
    return kOk;
  }

  void follow(const SourceChoice& choice) {
    const std::uint64_t latencyUs = choice.monitoredSink ? choice.monitoredSink->latencyUs : 0;
    delayFrames_.store(audio::heardDelayFrames(latencyUs, rateHz()), std::memory_order_relaxed);
    if (stream_ && streamSource_ == choice.source->name) return;
    releaseStreamLocked();
    openStreamLocked(choice.source->name);
  }

  // A record stream of the ring's format on source; the server converts a later source's own
  // format to it. Not moved by the server: a vanished source ends it, and the next answer
  // picks again, rather than the server moving it to the default source (a microphone).
  void openStreamLocked(const std::string& source) {
    pa_context* context = readyContextLocked();
    if (!context) return;
    stream_ = pa_stream_new(context, "ringbeat", &spec_, &map_);
    if (!stream_) return;
    streamSource_ = source;
    pa_stream_set_state_callback(stream_, &PulseCapture::onState, this);
    pa_stream_set_read_callback(stream_, &PulseCapture::onReadable, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUs, &spec_));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
    if (pa_stream_connect_record(stream_, source.c_str(), &attr, flags) < 0) releaseStreamLocked();
  }

  void releaseStreamLocked() {
    if (!stream_) return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    streamSource_.clear();
  }

  void releaseLocked() {
    target_->capture = nullptr;
    connection_.removeListenerLocked(this);
    if (tick_) {
      connection_.api()->time_free(tick_);
      tick_ = nullptr;
    }
    releaseStreamLocked();
  }

  // Main-loop thread: the stream failed (its source went, or the server): ask again.
  static void onState(pa_stream* stream, void* opaque) {
    auto* self = static_cast<PulseCapture*>(opaque);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) return;
    if (!self->answered_ || self->startResult_ != kOk) return;  // start() sees it
    self->releaseStreamLocked();
    self->refreshLocked();
  }

  // Main-loop thread, the server's data: into the ring. A hole is silence. Never blocks,
  // locks or allocates.
  static void onReadable(pa_stream* stream, std::size_t, void* opaque) {
    auto* self = static_cast<PulseCapture*>(opaque);
    const std::size_t frameBytes = self->spec_.channels * sizeof(float);
    for (;;) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
      const std::uint64_t frames = bytes / frameBytes;
      if (data) {
        self->ring_->append(static_cast<const float*>(data), frames);
      } else {
        self->appendSilence(frames);
      }
      pa_stream_drop(stream);
    }
    self->sinceNs_ = steadyNowNs();
  }

  void appendSilence(std::uint64_t frames) {
    while (frames > 0) {
      const std::uint64_t run = std::min(frames, kSilenceChunkFrames);
      ring_->append(zeros_.data(), run);
      frames -= run;
    }
  }

  static void onTick(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                     void* opaque) {
    auto* self = static_cast<PulseCapture*>(opaque);
    const std::int64_t now = steadyNowNs();
    if (const std::uint64_t owed = silenceFramesOwed(now, self->sinceNs_, self->rateHz())) {
      self->appendSilence(owed);
      self->sinceNs_ = now;
    }
    if (++self->ticks_ >= kTicksPerRefresh) {
      self->ticks_ = 0;
      self->refreshLocked();
    }
    restartLoopTimer(api, event, kTickUs);
  }

  // Main-loop thread: the sinks, sources or defaults changed.
  void onServerChanged() override { refreshLocked(); }

  // Main-loop thread: a server answers again; the stream on the lost one goes, and the next
  // answer opens one on the new context once the source is there.
  void onServerBack(pa_context*) override {
    releaseStreamLocked();
    ++generation_;
    asking_ = askAgain_ = false;
    refreshLocked();
  }

  PulseConnection& connection_;
  pa_threaded_mainloop* const loop_;
  const std::string requested_;
  const std::shared_ptr<AnswerTarget> target_;
  // Fixed by the first answer, before start() returns.
  pa_sample_spec spec_{};
  pa_channel_map map_{};
  std::unique_ptr<SampleRing> ring_;
  std::vector<float> zeros_;
  // Touched with the main loop locked (or on its thread).
  pa_stream* stream_ = nullptr;
  std::string streamSource_;
  pa_time_event* tick_ = nullptr;
  unsigned generation_ = 0;
  bool asking_ = false;
  bool askAgain_ = false;
  bool answered_ = false;
  int startResult_ = kErrorDevice;
  int ticks_ = 0;
  std::int64_t sinceNs_ = 0;  // the last data or silence appended

  std::atomic<std::uint64_t> delayFrames_{0};
};

}  // namespace

std::unique_ptr<Capture> startPulseCapture(PulseConnection& connection,
                                           const std::string& sourceName, int* error) {
  auto capture = std::make_unique<PulseCapture>(connection, sourceName);
  *error = capture->start();
  if (*error != kOk) return nullptr;
  return capture;
}

bool listPulseSources(PulseConnection& connection, std::vector<SourceInfo>* sources, int* error) {
  struct Answer {
    bool done = false;
    bool ok = false;
    ServerInventory inventory;
  };
  // Shared with the callback: it may come after a timed-out wait has returned.
  auto answer = std::make_shared<Answer>();
  pa_threaded_mainloop* loop = connection.loop();
  pa_threaded_mainloop_lock(loop);
  pa_context* context = connection.contextLocked();
  bool ok = false;
  if (context && pa_context_get_state(context) == PA_CONTEXT_READY) {
    queryInventoryLocked(context, [answer](bool answered, PulseInventory& inventory) {
      answer->ok = answered;
      answer->inventory = std::move(inventory.inventory);
      answer->done = true;
    });
    ok = waitLocked(loop, [&] { return answer->done; }) && answer->ok;
  }
  if (ok) *sources = listedSources(answer->inventory);
  pa_threaded_mainloop_unlock(loop);
  *error = ok ? kOk : kErrorDevice;
  return ok;
}

}  // namespace audio
