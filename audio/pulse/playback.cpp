#include "audio/pulse/playback.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "audio/engine.h"
#include "audio/pulse/channel_map.h"
#include "audio/pulse/connection.h"
#include "audio/pulse/playback_timing.h"
#include "audio/sample_ring.h"
#include "audio/speaker_map.h"
#include "audio/steady_clock.h"

namespace audio {

namespace {

constexpr pa_usec_t kTargetLatencyUs = 100'000;
constexpr pa_usec_t kRefillIntervalUs = 20'000;
// Paused, nothing is written and the heard frame stands: the timer only looks in now and then.
constexpr pa_usec_t kPausedRefillIntervalUs = 250'000;
// On a server that came back, sound resumes this far ahead of the frame then shown: about
// when the new stream's first frame is heard, so the picture runs on to it without a jump.
constexpr pa_usec_t kResumeLeadUs = kTargetLatencyUs;

// The server takes only UTF-8 for media.name (a title may hold any bytes), and a name is
// required: the program's when the track has none.
std::string serverStreamName(const std::string& title) {
  if (title.empty()) return "ringbeat";
  char* valid = pa_utf8_filter(title.c_str());
  if (!valid) return "ringbeat";
  std::string name(valid);
  pa_xfree(valid);
  return name;
}

// One playing stream. When the server goes away, or drops or refuses the stream (its sink
// gone, a server back without a sink yet), it goes on from the last heard frame on the steady
// clock and asks the connection to offer the server again; each time a server is there it
// opens a new stream (openStreamLocked, as at the start) and plays on from the frame then
// shown. It asks again after each failure until the steady clock reaches the end.
//
// A next source of the same format (setNext) is written into the same stream right after this
// source's last frame; takeOverNext then moves the stream, its callbacks and its timer to a
// playback of the next source, whose position counts from where its first frame sits in the
// stream. A lost server ends the link: the next source then starts a stream of its own.
class PulsePlayback final : public Playback, private ServerListener {
 public:
  PulsePlayback(PulseConnection& connection, const PlaybackSource& source)
      : connection_(connection), loop_(connection.loop()), source_(source),
        frameBytes_(static_cast<std::size_t>(source.channels) * sizeof(float)),
        paused_(source.paused), volume_(source.volume), serverVolume_(source.volume),
        streamName_(serverStreamName(source.name)), delivered_(source.startFrame),
        streamBaseFrames_(source.startFrame), heardAtLastTick_(source.startFrame),
        lostBaseFrames_(source.startFrame), lostPaused_(source.paused) {}

  // Opens the first stream and waits for it. Returns an engine error code.
  int start() {
    pa_threaded_mainloop_lock(loop_);
    context_ = connection_.contextLocked();
    bool ready = context_ && pa_context_get_state(context_) == PA_CONTEXT_READY &&
                 openStreamLocked() &&
                 waitLocked(loop_, [&] {
                   const pa_stream_state_t state = pa_stream_get_state(stream_);
                   return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                 }) &&
                 pa_stream_get_state(stream_) == PA_STREAM_READY;
    if (ready) {
      refill_ = newLoopTimer(connection_.api(), kRefillIntervalUs, &PulsePlayback::onRefillTimer, this);
      ready = refill_ != nullptr;
    }
    if (!ready) {
      releaseLocked();
      pa_threaded_mainloop_unlock(loop_);
      return kErrorDevice;
    }
    connection_.addListenerLocked(this);
    pa_threaded_mainloop_unlock(loop_);
    return kOk;
  }

  std::uint64_t heardFrames() override {
    // Handed over: played to its end, the stream now the next source's.
    if (handedOver_.load(std::memory_order_acquire)) return delivered_.load(std::memory_order_acquire);
    if (lost_.load(std::memory_order_acquire)) return steadyFallback();
    std::uint64_t heard = heardAtLastTick_.load(std::memory_order_relaxed);
    pa_threaded_mainloop_lock(loop_);
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) heard = heardNowLocked(heard);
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
    drainAtEndLocked();
    pa_threaded_mainloop_unlock(loop_);
  }

  OutputGlitches glitches() override {
    return {serverUnderruns_.load(std::memory_order_relaxed), ringShort_.load(std::memory_order_relaxed),
            streamFailures_.load(std::memory_order_relaxed)};
  }

  void setPaused(bool paused) override {
    pa_threaded_mainloop_lock(loop_);
    if (paused != paused_) {
      paused_ = paused;
      // The clock that stands in while the server is gone stops and starts with the sound.
      if (lost_.load()) {
        lostBaseFrames_.store(steadyFallback(), std::memory_order_relaxed);
        lostBaseNs_.store(steadyNowNs(), std::memory_order_relaxed);
      }
      lostPaused_.store(paused, std::memory_order_relaxed);
      // Corked, the server stops taking data at once and rewinds its sink to what was heard,
      // so the buffered rest is kept and plays on from the same frame.
      if (stream_ && !lost_.load() && pa_stream_get_state(stream_) == PA_STREAM_READY) {
        forget(pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr));
        if (refill_ && !paused) restartLoopTimer(connection_.api(), refill_, kRefillIntervalUs);
        // A timing update at once: the interpolated clock stops where the server stopped.
        forget(pa_stream_update_timing_info(stream_, nullptr, nullptr));
      }
    }
    pa_threaded_mainloop_unlock(loop_);
  }

  void setVolume(float volume) override {
    pa_threaded_mainloop_lock(loop_);
    volume_ = volume;
    serverVolume_.store(volume, std::memory_order_relaxed);
    // An answer on its way predates this change.
    cancelVolumeQueryLocked();
    if (stream_ && !lost_.load() && pa_stream_get_state(stream_) == PA_STREAM_READY) {
      const pa_cvolume levels = serverVolumeLocked();
      forget(pa_context_set_sink_input_volume(context_, pa_stream_get_index(stream_), &levels,
                                              nullptr, nullptr));
    }
    pa_threaded_mainloop_unlock(loop_);
  }

  float volume() override { return serverVolume_.load(std::memory_order_relaxed); }
  float maxVolume() override { return maxVolume_.load(std::memory_order_relaxed); }

  bool setNext(const PlaybackSource* next, std::atomic<std::uint64_t>* fed) override {
    pa_threaded_mainloop_lock(loop_);
    hasNext_ = false;
    nextFed_ = nullptr;
    const bool linked = next && next->ring && stream_ && !lost_.load() &&
                        !handedOver_.load(std::memory_order_relaxed);
    if (linked) {
      next_ = *next;
      nextDelivered_ = next->startFrame;
      nextJoinFrames_ = 0;
      nextFed_ = fed;
      nextFed_->store(next->startFrame, std::memory_order_release);
      hasNext_ = true;
    }
    pa_threaded_mainloop_unlock(loop_);
    return linked;
  }

  std::unique_ptr<Playback> takeOverNext() override {
    pa_threaded_mainloop_lock(loop_);
    std::unique_ptr<PulsePlayback> taken;
    if (hasNext_ && nextDelivered_ > next_.startFrame && stream_ && !lost_.load()) {
      taken = std::make_unique<PulsePlayback>(connection_, next_);
      taken->adoptStreamLocked(*this);
    }
    hasNext_ = false;
    nextFed_ = nullptr;
    pa_threaded_mainloop_unlock(loop_);
    return taken;
  }

  void stop() override {
    pa_threaded_mainloop_lock(loop_);
    connection_.removeListenerLocked(this);
    releaseLocked();
    pa_threaded_mainloop_unlock(loop_);
  }

 private:
  // Creates the server stream on context_ at the file's own rate and channel count (the
  // server resamples if it must) and asks to connect it; onState sees it become ready.
  // Main loop locked. Returns false when the server refuses it.
  bool openStreamLocked() {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = static_cast<std::uint32_t>(source_.rateHz);
    spec.channels = static_cast<std::uint8_t>(source_.channels);
    if (!pa_sample_spec_valid(&spec)) return false;
    // Each channel on the speaker the file names for it.
    const pa_channel_map map = toServerChannelMap(speakerMapFor(source_.layout.get(), spec.channels));
    if (!pa_channel_map_valid(&map)) return false;
    stream_ = pa_stream_new(context_, streamName_.c_str(), &spec, &map);
    if (!stream_) return false;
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
        PA_STREAM_NOT_MONOTONIC | (paused_ ? PA_STREAM_START_CORKED : 0));
    const pa_cvolume levels = serverVolumeLocked();
    return pa_stream_connect_playback(stream_, nullptr, &attr, flags,
                                      volume_ >= 0.0f ? &levels : nullptr, nullptr) == 0;
  }

  // Takes over from's stream, in which this source's frames follow from's: the callbacks and
  // the refill timer become this playback's, and its position counts from where its first
  // frame sits in the stream. from keeps nothing but its end. Main loop locked.
  void adoptStreamLocked(PulsePlayback& from) {
    from.cancelVolumeQueryLocked();
    from.cancelSinkQueryLocked();
    maxVolume_.store(from.maxVolume_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    if (from.drain_) {
      pa_operation_cancel(from.drain_);
      pa_operation_unref(from.drain_);
      from.drain_ = nullptr;
    }
    if (from.refill_) {
      connection_.api()->time_free(from.refill_);
      from.refill_ = nullptr;
    }
    context_ = from.context_;
    stream_ = std::exchange(from.stream_, nullptr);
    pa_stream_set_state_callback(stream_, &PulsePlayback::onState, this);
    pa_stream_set_write_callback(stream_, &PulsePlayback::onWritable, this);
    pa_stream_set_underflow_callback(stream_, &PulsePlayback::onUnderflow, this);
    refill_ = newLoopTimer(connection_.api(), kRefillIntervalUs, &PulsePlayback::onRefillTimer, this);
    paused_ = from.paused_;
    lostPaused_.store(paused_, std::memory_order_relaxed);
    volume_ = from.volume_;
    serverVolume_.store(from.serverVolume_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    streamOffsetFrames_ = from.nextJoinFrames_;
    delivered_.store(from.nextDelivered_, std::memory_order_release);
    heardAtLastTickNs_.store(steadyNowNs(), std::memory_order_relaxed);
    connection_.removeListenerLocked(&from);
    connection_.addListenerLocked(this);
    from.handedOver_.store(true, std::memory_order_release);
    // The mixer shows the track now heard.
    forget(pa_stream_set_name(stream_, streamName_.c_str(), nullptr, nullptr));
  }

  // This source's last frame: where decoding ended, else its length.
  std::uint64_t ownEndFrames() const {
    return std::min(endFrames_.load(std::memory_order_relaxed), source_.lengthFrames);
  }

  // volume_ on every channel in the server's units. Main loop locked.
  pa_cvolume serverVolumeLocked() const {
    pa_cvolume levels;
    pa_cvolume_set(&levels, static_cast<unsigned>(source_.channels),
                   mixerVolume(volume_, PA_VOLUME_NORM));
    return levels;
  }

  // The mixer (pactl, the desktop's) moved our stream's volume, or the server made the stream:
  // its volume is asked for, and the answer is the stream's volume from then on.
  void onSinkInputChanged(std::uint32_t index) override {
    if (stream_ && !lost_.load() && pa_stream_get_state(stream_) == PA_STREAM_READY &&
        pa_stream_get_index(stream_) == index) {
      queryVolumeLocked();
      querySinkLocked();  // the stream may have moved to another sink
    }
  }

  // A sink's flags may change (its decibel scale is a dynamic one).
  void onServerChanged() override {
    if (stream_ && !lost_.load() && pa_stream_get_state(stream_) == PA_STREAM_READY) querySinkLocked();
  }

  // Whether the stream's sink amplifies above its 100 % is asked of the server.
  void querySinkLocked() {
    cancelSinkQueryLocked();
    sinkQuery_ = pa_context_get_sink_info_by_index(context_, pa_stream_get_device_index(stream_),
                                                   &PulsePlayback::onSinkInfo, this);
  }

  void cancelSinkQueryLocked() {
    if (!sinkQuery_) return;
    pa_operation_cancel(sinkQuery_);
    pa_operation_unref(sinkQuery_);
    sinkQuery_ = nullptr;
  }

  // Above 100 % the server amplifies in software, which it can do where the sink's volume has
  // a decibel scale; desktop mixers offer more than 100 % only then.
  static void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* opaque) {
    auto* self = static_cast<PulsePlayback*>(opaque);
    if (eol != 0 || !info) {
      if (self->sinkQuery_) pa_operation_unref(self->sinkQuery_);
      self->sinkQuery_ = nullptr;
      return;
    }
    const bool amplifies = (info->flags & PA_SINK_DECIBEL_VOLUME) != 0;
    self->maxVolume_.store(amplifies ? kMaxVolume : 1.0f, std::memory_order_relaxed);
  }

  void queryVolumeLocked() {
    cancelVolumeQueryLocked();
    volumeQuery_ = pa_context_get_sink_input_info(context_, pa_stream_get_index(stream_),
                                                  &PulsePlayback::onSinkInputInfo, this);
  }

  void cancelVolumeQueryLocked() {
    if (!volumeQuery_) return;
    pa_operation_cancel(volumeQuery_);
    pa_operation_unref(volumeQuery_);
    volumeQuery_ = nullptr;
  }

  // The loudest channel, as the mixers' one slider shows a stream.
  static void onSinkInputInfo(pa_context*, const pa_sink_input_info* info, int eol, void* opaque) {
    auto* self = static_cast<PulsePlayback*>(opaque);
    if (eol != 0 || !info) {
      if (self->volumeQuery_) pa_operation_unref(self->volumeQuery_);
      self->volumeQuery_ = nullptr;
      return;
    }
    const float volume = static_cast<float>(pa_cvolume_max(&info->volume)) / PA_VOLUME_NORM;
    // A stream opened again (a seek, a server back) keeps it.
    self->volume_ = volume;
    self->serverVolume_.store(volume, std::memory_order_relaxed);
  }

  // An operation whose answer nobody waits for.
  static void forget(pa_operation* operation) {
    if (operation) pa_operation_unref(operation);
  }

  // The heard frame from the stream's clock, counted from the frame it started at. A resumed
  // stream is silent until its sink runs: until its clock moves the steady clock goes on, up
  // to the frame the stream starts with. Main loop locked.
  std::uint64_t heardNowLocked(std::uint64_t untimed) {
    pa_usec_t timeUs = 0;
    const bool timed = pa_stream_get_time(stream_, &timeUs) == 0;
    const std::uint64_t base = streamBaseFrames_.load(std::memory_order_relaxed);
    if (resuming_) {
      if (!timed || timeUs == 0) return std::min(steadyFallback(), base);
      resuming_ = false;
    }
    return timed ? streamHeardFrames(base, streamOffsetFrames_, timeUs, source_.rateHz) : untimed;
  }

  // Drain plays out what the server holds, even below its start threshold; not when a next
  // source follows in the stream. Main loop locked.
  void drainAtEndLocked() {
    const std::uint64_t end = endFrames_.load();
    if (stream_ && !hasNext_ && !lost_.load() && pa_stream_get_state(stream_) == PA_STREAM_READY && !drain_ &&
        end != kNoEndFrames && delivered_.load(std::memory_order_relaxed) >= end) {
      drain_ = pa_stream_drain(stream_, &PulsePlayback::onDrained, this);
    }
  }

  // Main-loop thread: a server answers again, or a retry is due. The dead stream goes; a new
  // one is asked for unless the steady clock has already reached the end. A refusal now is
  // retried later, as a stream that fails later is (onState).
  void onServerBack(pa_context* context) override {
    releaseStreamLocked();
    context_ = context;
    const std::uint64_t end = std::min(endFrames_.load(), source_.lengthFrames);
    if (!lost_.load() || steadyFallback() >= end) return;
    if (!openStreamLocked()) {
      releaseStreamLocked();
      failedLocked();
    }
  }

  // A stream the server refused or dropped: counted, and tried again after the interval.
  void failedLocked() {
    streamFailures_.fetch_add(1, std::memory_order_relaxed);
    connection_.retryLaterLocked(this);
  }

  // Main-loop thread: the new stream is ready; it takes frames from the one the steady clock
  // reaches kResumeLeadUs from now, and the reported position goes over to it.
  void resumeLocked() {
    const std::uint64_t end = std::min(endFrames_.load(), source_.lengthFrames);
    const std::uint64_t shown = steadyFallback();
    // Paused, the new stream starts corked at the frame shown.
    const std::uint64_t lead = paused_ ? 0 : usToFrames(kResumeLeadUs, source_.rateHz);
    const std::uint64_t from = resumeFromFrames(shown, lead, end);
    if (from >= end) return releaseStreamLocked();
    streamBaseFrames_.store(from, std::memory_order_relaxed);
    streamOffsetFrames_ = 0;
    delivered_.store(from, std::memory_order_release);
    heardAtLastTick_.store(shown, std::memory_order_relaxed);
    heardAtLastTickNs_.store(steadyNowNs(), std::memory_order_relaxed);
    drained_.store(false);
    resuming_ = true;
    lost_.store(false, std::memory_order_release);
    const std::size_t writable = pa_stream_writable_size(stream_);
    if (writable != static_cast<std::size_t>(-1) && writable > 0) fill(writable);
  }

  // After the server went away: on from the last heard frame at the steady clock's pace.
  std::uint64_t steadyFallback() const {
    const LostServerClock clock{lostBaseFrames_.load(std::memory_order_relaxed),
                                lostBaseNs_.load(std::memory_order_relaxed),
                                lostPaused_.load(std::memory_order_relaxed)};
    return clock.framesAt(steadyNowNs(), source_.rateHz);
  }

  void releaseLocked() {
    if (refill_) {
      connection_.api()->time_free(refill_);
      refill_ = nullptr;
    }
    releaseStreamLocked();
  }

  void releaseStreamLocked() {
    cancelVolumeQueryLocked();
    cancelSinkQueryLocked();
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

  // Main-loop thread: copies what the decoder has ready, at most `bytes`: this source's frames,
  // then the next source's once this one's last frame is handed over. Never blocks, never
  // locks, allocates nothing of its own (the server's buffer comes from pa_stream_begin_write).
  void fill(std::size_t bytes) {
    const std::uint64_t delivered = delivered_.load(std::memory_order_relaxed);
    const std::uint64_t end = ownEndFrames();
    const FillPlan plan =
        planFill(bytes / frameBytes_, delivered, source_.ring->writtenFrames(), end, hasNext_,
                 nextDelivered_, hasNext_ ? next_.ring->writtenFrames() : 0);
    if (plan.ownFrames > 0) {
      const std::uint64_t written = writeFrames(*source_.ring, delivered, plan.ownFrames);
      delivered_.store(delivered + written, std::memory_order_release);
      if (written < plan.ownFrames) return;
    }
    if (plan.nextFrames > 0) {
      if (nextDelivered_ == next_.startFrame) {
        nextJoinFrames_ = joinStreamFrames(streamOffsetFrames_,
                                           streamBaseFrames_.load(std::memory_order_relaxed), end);
      }
      nextDelivered_ += writeFrames(*next_.ring, nextDelivered_, plan.nextFrames);
      nextFed_->store(nextDelivered_, std::memory_order_release);
    }
  }

  // Writes frames [from, from + frames) of ring to the stream; returns how many it took.
  std::uint64_t writeFrames(const SampleRing& ring, std::uint64_t from, std::uint64_t frames) {
    std::uint64_t done = 0;
    while (done < frames) {
      void* buffer = nullptr;
      std::size_t room = (frames - done) * frameBytes_;
      if (pa_stream_begin_write(stream_, &buffer, &room) < 0 || !buffer || room < frameBytes_) {
        if (buffer) pa_stream_cancel_write(stream_);
        break;
      }
      const std::uint64_t count = std::min<std::uint64_t>(frames - done, room / frameBytes_);
      ring.copyPresent(from + done, count, static_cast<float*>(buffer));
      if (pa_stream_write(stream_, buffer, count * frameBytes_, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
      done += count;
    }
    return done;
  }

  static void onWritable(pa_stream*, std::size_t bytes, void* opaque) {
    auto* self = static_cast<PulsePlayback*>(opaque);
    const std::uint64_t written = self->source_.ring->writtenFrames();
    const std::uint64_t delivered = self->delivered_.load(std::memory_order_relaxed);
    if (ringRunsShort(delivered - self->source_.startFrame, bytes / self->frameBytes_, written, self->source_.lengthFrames,
                      self->endFrames_.load(std::memory_order_relaxed))) {
      self->ringShort_.fetch_add(1, std::memory_order_relaxed);
    }
    self->fill(bytes);
  }

  // Once every frame has been handed over, running dry is the end of the track, not a glitch.
  static void onUnderflow(pa_stream*, void* opaque) {
    auto* self = static_cast<PulsePlayback*>(opaque);
    if (self->endFrames_.load(std::memory_order_relaxed) != kNoEndFrames) return;
    self->serverUnderruns_.fetch_add(1, std::memory_order_relaxed);
  }

  // The server asks for data only when it needs some; when the decoder was not ready at that
  // moment, this tick writes what it has since. It also notes the heard position for the case
  // that the server goes away.
  static void onRefillTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                            void* opaque) {
    auto* self = static_cast<PulsePlayback*>(opaque);
    if (self->stream_ && !self->lost_.load() && pa_stream_get_state(self->stream_) == PA_STREAM_READY) {
      const std::size_t writable = pa_stream_writable_size(self->stream_);
      if (writable != static_cast<std::size_t>(-1) && writable > 0) self->fill(writable);
      self->noteHeard(self->heardNowLocked(self->heardAtLastTick_.load(std::memory_order_relaxed)));
      self->drainAtEndLocked();  // a resumed stream reaches the end after setEndFrames
    }
    restartLoopTimer(api, event, self->paused_ ? kPausedRefillIntervalUs : kRefillIntervalUs);
  }

  void noteHeard(std::uint64_t frames) {
    frames = std::min(frames, delivered_.load(std::memory_order_relaxed));
    heardAtLastTick_.store(frames, std::memory_order_relaxed);
    heardAtLastTickNs_.store(steadyNowNs(), std::memory_order_relaxed);
  }

  static void onState(pa_stream* stream, void* opaque) {
    auto* self = static_cast<PulsePlayback*>(opaque);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // The volume the server gave the stream (its own choice, a restored one, or ours).
    if (state == PA_STREAM_READY) {
      self->queryVolumeLocked();
      self->querySinkLocked();
    }
    if (state == PA_STREAM_READY && self->lost_.load()) return self->resumeLocked();
    if (PA_STREAM_IS_GOOD(state)) return;
    // A new stream on a server that came back failed (no sink yet, or gone again): on the
    // steady clock still, and another try later. Released by the next onServerBack.
    if (self->lost_.load()) return self->failedLocked();
    // The server (or our stream on it) is gone: go on silently from the last heard frame. A
    // next source starts a stream of its own.
    self->hasNext_ = false;
    self->nextFed_ = nullptr;
    self->lostBaseFrames_.store(self->heardAtLastTick_.load(std::memory_order_relaxed),
                                std::memory_order_relaxed);
    self->lostBaseNs_.store(self->heardAtLastTickNs_.load() == 0 ? steadyNowNs()
                                                               : self->heardAtLastTickNs_.load(),
                            std::memory_order_relaxed);
    self->lost_.store(true, std::memory_order_release);
    // A server that is still there (only its sink went) is not reconnected: ask for a retry.
    // A lost server offers its new context to every stream anyway.
    self->failedLocked();
  }

  static void onDrained(pa_stream*, int success, void* opaque) {
    auto* self = static_cast<PulsePlayback*>(opaque);
    if (success) self->drained_.store(true);
  }

  PulseConnection& connection_;
  pa_threaded_mainloop* const loop_;
  const PlaybackSource source_;
  const std::size_t frameBytes_;
  // Touched with the main loop locked (or on its thread).
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* refill_ = nullptr;
  pa_operation* drain_ = nullptr;
  pa_operation* volumeQuery_ = nullptr;  // the sink input's volume asked for
  pa_operation* sinkQuery_ = nullptr;  // the sink's flags asked for
  bool resuming_ = false;  // a resumed stream whose clock has not moved yet
  // Frames of the stream before this source's first one (another source's, played before it).
  std::uint64_t streamOffsetFrames_ = 0;
  // The source that follows in this stream (setNext): its frames handed over so far, and
  // where its first frame sits in the stream once handed over.
  PlaybackSource next_;
  bool hasNext_ = false;
  std::uint64_t nextDelivered_ = 0;
  std::uint64_t nextJoinFrames_ = 0;
  std::atomic<std::uint64_t>* nextFed_ = nullptr;  // the next stream's count of nextDelivered_
  bool paused_;
  float volume_;  // setVolume's or the mixer's; negative: the server's own
  std::atomic<float> serverVolume_;  // volume()'s
  std::atomic<float> maxVolume_{1.0f};  // maxVolume()'s: 1 until the sink is known
  const std::string streamName_;  // media.name: the track's title

  std::atomic<std::uint64_t> delivered_;  // last frame handed to the server; main-loop thread writes
  std::atomic<std::uint64_t> streamBaseFrames_;  // the frame the current stream started at
  std::atomic<std::uint64_t> endFrames_{kNoEndFrames};
  std::atomic<bool> drained_{false};
  std::atomic<std::uint64_t> heardAtLastTick_;
  std::atomic<std::int64_t> heardAtLastTickNs_{0};
  std::atomic<bool> lost_{false};
  std::atomic<bool> handedOver_{false};  // the stream went to the next source's playback
  std::atomic<std::uint64_t> serverUnderruns_{0};
  std::atomic<std::uint64_t> ringShort_{0};
  std::atomic<std::uint64_t> streamFailures_{0};
  // The clock while no stream plays (LostServerClock).
  std::atomic<std::uint64_t> lostBaseFrames_;
  std::atomic<std::int64_t> lostBaseNs_{0};
  std::atomic<bool> lostPaused_;
};

}  // namespace

std::unique_ptr<Playback> startPulsePlayback(PulseConnection& connection, const PlaybackSource& source,
                                             int* error) {
  auto playback = std::make_unique<PulsePlayback>(connection, source);
  *error = playback->start();
  if (*error != kOk) return nullptr;
  return playback;
}

}  // namespace audio
