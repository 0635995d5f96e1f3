#include "audio/stream.h"

#include <algorithm>
#include <thread>
#include <bit>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/engine.h"
#include "audio/engine_stats.h"
#include "audio/frame_time.h"
#include "audio/manual_clock.h"
#include "audio/sample_ring.h"
#include "audio/speaker_map.h"
#include "audio/track_file.h"

namespace audio {

namespace {

constexpr double kRingSeconds = 4.0;
constexpr std::uint64_t kMinRingFrames = 1 << 16;
constexpr std::uint64_t kMaxRingSamples = std::uint64_t{1} << 25;  // 128 MiB of floats
// Kept behind the output for the spectrum's past half (2048), level windows of up to 1 s and
// up to about 1 s of output latency.
constexpr std::uint64_t kSpectrumPastFrames = 2048;
constexpr double kKeptPastSeconds = 2.0;
constexpr auto kPollInterval = std::chrono::milliseconds(5);
// In real time, a decoder with nothing to do (its ring full, a paused end, no output yet)
// wakes this often; the ring's lead is seconds, and a stop or a start wakes it at once.
constexpr auto kIdleWait = std::chrono::milliseconds(100);
constexpr auto kManualWaitTimeout = std::chrono::milliseconds(50);
// On the manual clock a full decoder sleeps until 1/8 of its lead has been played.
constexpr std::uint64_t kRefillsPerLead = 8;

}  // namespace

Stream::~Stream() = default;

int Stream::create(const std::filesystem::path& path, OutputDevice* device, Stream** out) {
  std::unique_ptr<TrackFile> track;
  if (const int opened = TrackFile::open(path, &track); opened != kOk) return opened;
  return create(std::shared_ptr<const TrackFile>(std::move(track)), device, out);
}

int Stream::create(std::shared_ptr<const TrackFile> track, OutputDevice* device, Stream** out) {
  auto* stream = new Stream;  // the engine owns it from here
  stream->rateHz_ = track->rateHz();
  stream->channels_ = track->channels();
  stream->layout_ = track->layout();
  stream->title_ = track->title();
  stream->lengthFrames_ = track->lengthFrames();
  stream->device_ = device;
  stream->clock_ = device->manualClock();
  stream->manual_ = stream->clock_ != nullptr;
  stream->track_ = std::move(track);

  const auto rate = static_cast<std::uint64_t>(stream->rateHz_);
  const auto channels = static_cast<std::uint64_t>(stream->channels_);
  std::uint64_t capacity = std::max(kMinRingFrames, static_cast<std::uint64_t>(rate * kRingSeconds));
  // The ring rounds its capacity up to a power of two: round the ceiling down to one first, or
  // a header with an odd channel count gets up to twice the ceiling.
  capacity = std::min(capacity, std::bit_floor(std::max(kMinRingFrames, kMaxRingSamples / channels)));
  stream->ring_ = std::make_unique<SampleRing>(stream->channels_, capacity);
  capacity = stream->ring_->capacityFrames();
  const std::uint64_t keptPast = std::min(
      capacity / 2, kSpectrumPastFrames + static_cast<std::uint64_t>(rate * kKeptPastSeconds));
  stream->aheadFrames_ = capacity - keptPast;
  // Small beside the lead, so the frames around the position stay decoded while it sleeps.
  stream->refillFrames_ = std::max<std::uint64_t>(1, stream->aheadFrames_ / kRefillsPerLead);

  stream->startDecoder();
  *out = stream;
  return kOk;
}

bool Stream::enter() {
  for (;;) {
    callers_.fetch_add(1);
    if (closing_.load()) {
      callers_.fetch_sub(1);
      return false;
    }
    if (!restarting_.load()) return true;
    // A restart is swapping the buffers: wait for it rather than fail.
    callers_.fetch_sub(1);
    std::this_thread::yield();
  }
}

void Stream::leave() { callers_.fetch_sub(1); }

int Stream::play(bool restart) {
  std::lock_guard<std::mutex> lock(playMutex_);
  paused_.store(false);
  if (Playback* playback = playback_.load()) {
    if (!restart) {  // playing: it keeps playing; paused: it goes on
      playback->setPaused(false);
      wakeDecoder();
      return kOk;
    }
    keepReportedVolume();
    restartAt(0);
  } else if (previous_) {
    // Following the stream before: its output goes on into this one's frames, when it has
    // handed some of them to the server already.
    std::unique_ptr<Playback> taken;
    Playback* before = previous_->playback_.load();
    if (before && !restart) taken = before->takeOverNext();
    previous_->next_ = nullptr;
    previous_ = nullptr;
    if (taken) {
      taken->setPaused(false);
      playbackOwner_ = std::move(taken);
      playback_.store(playbackOwner_.get());
      offerNext();
      wakeDecoder();
      return kOk;
    }
    // Frames already handed to the stream before are not heard: from the start again.
    if (fedFrames_.load() > ring_->firstFrame()) restartAt(ring_->firstFrame());
  }
  return startPlayback();
}

int Stream::setNext(Channel* nextChannel) {
  std::lock_guard<std::mutex> lock(playMutex_);
  auto* next = dynamic_cast<Stream*>(nextChannel);
  if (nextChannel && (!next || next == this || next->playback_.load())) return kErrorBadArgument;
  if (next && next == next_) return kOk;
  dropNext();
  if (!next) return kOk;
  if (!sameStreamFormat(rateHz_, speakerMapFor(layout_.get(), channels_), next->rateHz_,
                        speakerMapFor(next->layout_.get(), next->channels_))) {
    return kErrorNotAvailable;
  }
  if (next->previous_) next->previous_->dropNext();
  next_ = next;
  next->previous_ = this;
  offerNext();
  return kOk;
}

void Stream::offerNext() {
  Playback* playback = playback_.load();
  if (!playback || !next_) return;
  const PlaybackSource source = next_->playbackSource();
  playback->setNext(&source, &next_->fedFrames_);
}

void Stream::dropNext() {
  if (!next_) return;
  if (Playback* playback = playback_.load()) playback->setNext(nullptr, nullptr);
  next_->previous_ = nullptr;
  next_ = nullptr;
}

int Stream::pause() {
  std::lock_guard<std::mutex> lock(playMutex_);
  paused_.store(true);
  if (Playback* playback = playback_.load()) playback->setPaused(true);
  return kOk;
}

int Stream::setPositionFrames(std::uint64_t frame) {
  std::lock_guard<std::mutex> lock(playMutex_);
  // Its ring is made anew: the output before may no longer take frames from it.
  if (previous_) previous_->dropNext();
  // The old output is silenced at once but let go only once the new one runs: on a server
  // its stream keeps the sink at its low latency, so the new stream is heard within it.
  Playback* previous = playback_.load();
  keepReportedVolume();  // the new output opens at the mixer's volume
  if (previous) previous->setPaused(true);
  std::unique_ptr<Playback> previousOwner;
  std::unique_ptr<SampleRing> previousRing;  // what the old output may still read
  restartAt(std::min(frame, lengthFrames_), &previousOwner, &previousRing);
  const int started = previous ? startPlayback() : kOk;
  if (previousOwner) previousOwner->stop();
  return started;
}

int Stream::setVolume(float volume) {
  std::lock_guard<std::mutex> lock(playMutex_);
  volume_.store(volume);
  if (Playback* playback = playback_.load()) playback->setVolume(volume);
  return kOk;
}

float Stream::volume() const {
  if (Playback* playback = playback_.load()) {
    if (const float reported = playback->volume(); reported >= 0.0f) return reported;
  }
  const float volume = volume_.load();
  return volume < 0.0f ? 1.0f : volume;
}

float Stream::maxVolume() const {
  Playback* playback = playback_.load();
  return playback ? playback->maxVolume() : 1.0f;
}

void Stream::keepReportedVolume() {
  if (Playback* playback = playback_.load()) {
    if (const float reported = playback->volume(); reported >= 0.0f) volume_.store(reported);
  }
}

int Stream::activity() {
  if (!playback_.load()) return kActiveStopped;
  if (positionFrames() >= lengthFrames_) return kActiveStopped;
  return paused_.load() ? kActivePaused : kActivePlaying;
}

PlaybackSource Stream::playbackSource() const {
  PlaybackSource source;
  source.ring = ring_.get();
  source.rateHz = rateHz_;
  source.channels = channels_;
  source.lengthFrames = lengthFrames_;
  source.layout = layout_;
  source.name = title_;
  source.startFrame = ring_->firstFrame();
  source.paused = paused_.load();
  source.volume = volume_.load();
  return source;
}

int Stream::startPlayback() {
  int error = kErrorUnknown;
  playbackOwner_ = device_->play(playbackSource(), &error);
  if (!playbackOwner_) return error;
  playback_.store(playbackOwner_.get());
  offerNext();
  wakeDecoder();
  return kOk;
}

void Stream::stopDecoderAndPlayback(std::unique_ptr<Playback>* keepPlayback) {
  stopDecoder_.store(true);
  wakeDecoder();
  notifyReaders();
  waitForDecoderExit();
  playback_.store(nullptr);
  if (keepPlayback) {
    *keepPlayback = std::move(playbackOwner_);
    return;
  }
  if (playbackOwner_) playbackOwner_->stop();
  playbackOwner_.reset();
}

void Stream::restartAt(std::uint64_t frame, std::unique_ptr<Playback>* keepPlayback,
                       std::unique_ptr<SampleRing>* keepRing) {
  // Only the caller of play() may be inside while the buffers are swapped.
  restarting_.store(true);
  while (callers_.load() > 1) std::this_thread::yield();
  stopDecoderAndPlayback(keepPlayback);
  const std::uint64_t capacity = ring_->capacityFrames();
  if (keepRing) *keepRing = std::move(ring_);
  ring_ = std::make_unique<SampleRing>(channels_, capacity, frame);
  decodeDone_.store(false);
  endFrames_.store(frame);
  decodedFrames_.store(frame);
  lastPosition_.store(frame);
  fedFrames_.store(frame);
  stopDecoder_.store(false);
  startDecoder();
  restarting_.store(false);
}

std::uint64_t Stream::consumedFrames() {
  Playback* playback = playback_.load();
  // Before it plays, the output of the stream before may be taking its first frames.
  return playback ? playback->consumedFrames() : std::max(ring_->firstFrame(), fedFrames_.load());
}

OutputGlitches Stream::outputGlitches() {
  Playback* playback = playback_.load();
  return playback ? playback->glitches() : OutputGlitches{};
}

std::uint64_t Stream::positionFrames() {
  Playback* playback = playback_.load();
  if (!playback) return lastPosition_.load();
  const std::uint64_t heard = playback->heardFrames();
  if (manual_) waitForDecoded(std::min(heard, lengthFrames_));
  // endFrames_ is read after decodeDone_: once done is seen, it holds the decoded count.
  const bool done = decodeDone_.load();
  const std::uint64_t position = audio::positionFrames(heard, lengthFrames_, done, endFrames_.load());
  // Monotonic across threads: never report less than any earlier answer.
  std::uint64_t previous = lastPosition_.load();
  while (previous < position && !lastPosition_.compare_exchange_weak(previous, position)) {
  }
  return std::max(previous, position);
}

void Stream::readFrames(std::int64_t firstFrame, std::uint64_t frames, float* out) {
  waitForDecodedWindow(firstFrame, frames);
  ring_->read(firstFrame, frames, out);
}

void Stream::readMonoFrames(std::int64_t firstFrame, std::uint64_t frames, float* out) {
  waitForDecodedWindow(firstFrame, frames);
  ring_->readMono(firstFrame, frames, out);
}

void Stream::waitForDecodedWindow(std::int64_t firstFrame, std::uint64_t frames) {
  if (!manual_) return;
  const std::int64_t end = firstFrame + static_cast<std::int64_t>(frames);
  if (end > 0) waitForDecoded(std::min(static_cast<std::uint64_t>(end), lengthFrames_));
}

std::chrono::nanoseconds Stream::framesDuration(std::uint64_t frames) const {
  // Rounded up: once the clock has moved this far, at least frames more have been played.
  const auto rate = static_cast<std::uint64_t>(rateHz_);
  return std::chrono::nanoseconds(static_cast<std::int64_t>((frames * 1'000'000'000 + rate - 1) / rate));
}

void Stream::waitForDecoded(std::uint64_t frames) {
  if (ring_->writtenFrames() >= frames || decodeDone_.load()) return;
  std::unique_lock<std::mutex> lock(decodedMutex_);
  decodedChanged_.wait(lock, [&] {
    return ring_->writtenFrames() >= frames || decodeDone_.load() || stopDecoder_.load();
  });
}

void Stream::notifyReaders() {
  if (!manual_) return;  // only manual-clock readers ever wait
  { std::lock_guard<std::mutex> lock(decodedMutex_); }
  decodedChanged_.notify_all();
}

// Detached, not joined: the process may end (exit(0) from the window library) while it runs
// or after it has finished, and a finished thread nobody joins would count as leaked.
// waitForDecoderExit() is the join.
void Stream::startDecoder() {
  {
    std::lock_guard<std::mutex> lock(decoderMutex_);
    decoderRunning_ = true;
  }
  std::thread([this] {
    decodeLoop();
    // Notified under the lock: once the waiter sees the flag, the thread touches the stream no
    // more, and the engine may delete it.
    std::lock_guard<std::mutex> lock(decoderMutex_);
    decoderRunning_ = false;
    decoderExited_.notify_all();
  }).detach();
}

void Stream::waitForDecoderExit() {
  std::unique_lock<std::mutex> lock(decoderMutex_);
  decoderExited_.wait(lock, [&] { return !decoderRunning_; });
}

void Stream::decodeLoop() {
  // A decoder that does not open leaves the stream silent for its length.
  std::unique_ptr<AudioDecoder> decoder;
  track_->openDecoder(&decoder);
  if (decoder && ring_->firstFrame() > 0) decoder->seekTo(ring_->firstFrame());
  std::vector<float> chunk;
  std::uint64_t chunkFrames = 0;
  std::uint64_t chunkOffset = 0;  // frames of chunk already in the ring
  while (decoder && !stopDecoder_.load()) {
    if (chunkOffset == chunkFrames) {
      chunkOffset = chunkFrames = 0;
      if (decoder->next(&chunk, &chunkFrames) != AudioDecoder::Result::kFrames) break;
      decodedFrames_.fetch_add(chunkFrames);
    }
    const std::uint64_t written = ring_->writtenFrames();
    if (written >= lengthFrames_) {
      // Frames past the length are never delivered (the length is a promise); they are still
      // decoded and counted, which is how tests see that the length was right.
      chunkOffset = chunkFrames;
      continue;
    }
    const std::uint64_t epoch = manual_ ? clock_->epoch() : 0;
    const std::chrono::nanoseconds clockNow = manual_ ? clock_->now() : std::chrono::nanoseconds{0};
    const std::uint64_t limit = consumedFrames() + aheadFrames_;
    const std::uint64_t room = limit > written ? limit - written : 0;
    if (room == 0) {
      // Sleep until a refill's worth of room has been played rather than waking (and making
      // the clock's caller wake us) for every few frames.
      waitForRoom(epoch, clockNow + framesDuration(refillFrames_),
                  std::min<std::chrono::nanoseconds>(framesDuration(refillFrames_), kIdleWait));
      continue;
    }
    const std::uint64_t count =
        std::min({chunkFrames - chunkOffset, room, lengthFrames_ - written});
    ring_->append(chunk.data() + chunkOffset * static_cast<std::uint64_t>(channels_), count);
    chunkOffset += count;
    notifyReaders();
  }
  decoder.reset();
  endFrames_.store(ring_->writtenFrames());
  decodeDone_.store(true);
  notifyReaders();

  // Tell the output where the stream ends once it has taken every frame (it may drain then).
  while (!stopDecoder_.load()) {
    const std::uint64_t epoch = manual_ ? clock_->epoch() : 0;
    const std::chrono::nanoseconds clockNow = manual_ ? clock_->now() : std::chrono::nanoseconds{0};
    Playback* playback = playback_.load();
    const std::uint64_t consumed = playback ? playback->consumedFrames() : 0;
    if (playback && consumed >= endFrames_.load()) {
      playback->setEndFrames(endFrames_.load());
      return;
    }
    // Nothing changes before the rest has played, or before play() starts it (which wakes us).
    // Playing, the output may take the rest at once (a stream just opened): looked at often,
    // as the drain waits for it.
    const bool moving = playback && !paused_.load();
    waitForRoom(epoch,
                playback ? clockNow + framesDuration(endFrames_.load() - consumed)
                         : std::chrono::nanoseconds::max(),
                moving ? std::chrono::nanoseconds(kPollInterval) : std::chrono::nanoseconds(kIdleWait));
  }
}

void Stream::waitForRoom(std::uint64_t epoch, std::chrono::nanoseconds until,
                         std::chrono::nanoseconds realTimeWait) {
  if (manual_) {
    clock_->wait(epoch, until, kManualWaitTimeout);
    return;
  }
  std::unique_lock<std::mutex> lock(wakeMutex_);
  decoderWoken_.wait_for(lock, realTimeWait, [&] { return wakeRequested_ || stopDecoder_.load(); });
  wakeRequested_ = false;
}

void Stream::wakeDecoder() {
  if (manual_) {
    clock_->wakeWaiters();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    wakeRequested_ = true;
  }
  decoderWoken_.notify_all();
}

bool Stream::decodeStats(DecodeStats* stats) const {
  stats->done = decodingDone();
  stats->decodedFrames = decodedFrames();
  return true;
}

void Stream::shutdown() {
  closing_.store(true);
  while (callers_.load() != 0) std::this_thread::yield();
  {
    std::lock_guard<std::mutex> lock(playMutex_);
    // The output before lets go of this ring before it is freed.
    if (previous_) previous_->dropNext();
    dropNext();
    stopDecoderAndPlayback();
  }
  ring_.reset();
  track_.reset();
}

}  // namespace audio
