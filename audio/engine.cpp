// The public engine functions: argument checks, error codes, and the handle registry.
#include "audio/engine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "audio/capture_stream.h"
#include "audio/engine_stats.h"
#include "audio/error_state.h"
#include "audio/level.h"
#include "audio/manual_clock.h"
#include "audio/playback.h"
#include "audio/silent_output.h"
#include "audio/spectrum.h"
#include "audio/stream.h"

namespace audio {

namespace {

constexpr std::uint32_t kMaxStreams = 1 << 16;  // handles per engine
// Handles are looked up without a lock: slots come in blocks, made as handles reach them and
// kept until the engine is destroyed, so a slot's address never changes while a reader uses it.
constexpr std::uint32_t kSlotsPerBlock = 256;
constexpr std::uint32_t kSlotBlocks = kMaxStreams / kSlotsPerBlock;
constexpr float kMaxLevelSeconds = 1.0f;

using SlotBlock = std::array<std::atomic<Channel*>, kSlotsPerBlock>;

std::uint64_t frameBytes(const Channel& stream) {
  return static_cast<std::uint64_t>(stream.channels()) * 2;
}

}  // namespace

struct Engine::State {
  explicit State(Clock clock) : manualClock(clock == Clock::kManual ? new ManualClock : nullptr) {}

  // Declared first, destroyed last: the device and the streams' decoders wait on it.
  const std::unique_ptr<ManualClock> manualClock;
  std::mutex lifecycle;  // init, free, stream creation and play, one at a time
  std::atomic<bool> started{false};
  std::unique_ptr<OutputDevice> device;
  std::vector<Channel*> liveStreams;                // shut down by free()
  std::vector<std::unique_ptr<Channel>> allStreams;  // deleted with the engine
  std::array<std::atomic<SlotBlock*>, kSlotBlocks> blocks{};
  std::vector<std::unique_ptr<SlotBlock>> ownedBlocks;
  std::uint32_t nextHandle = 1;

  // Empties the handle's slot: later lookups find nothing. Returns what it held.
  Channel* takeSlot(Handle handle) {
    if (handle == 0 || handle > kMaxStreams) return nullptr;
    SlotBlock* block = blocks[(handle - 1) / kSlotsPerBlock].load();
    return block ? (*block)[(handle - 1) % kSlotsPerBlock].exchange(nullptr) : nullptr;
  }

  Channel* lookup(Handle handle) const {
    if (handle == 0 || handle > kMaxStreams) return nullptr;
    const SlotBlock* block = blocks[(handle - 1) / kSlotsPerBlock].load();
    return block ? (*block)[(handle - 1) % kSlotsPerBlock].load() : nullptr;
  }

  // Gives a new stream or capture the next handle. Lifecycle mutex held.
  Handle registerLocked(std::unique_ptr<Channel> stream) {
    const Handle handle = nextHandle++;
    const std::uint32_t blockIndex = (handle - 1) / kSlotsPerBlock;
    if (!blocks[blockIndex].load()) {
      ownedBlocks.push_back(std::make_unique<SlotBlock>());
      for (auto& slot : *ownedBlocks.back()) slot.store(nullptr);
      blocks[blockIndex].store(ownedBlocks.back().get());
    }
    liveStreams.push_back(stream.get());
    (*blocks[blockIndex].load())[(handle - 1) % kSlotsPerBlock].store(stream.get());
    allStreams.push_back(std::move(stream));
    return handle;
  }
};

namespace {

// A stream or capture held for the length of one call; free() waits for it to be let go.
class StreamRef {
 public:
  StreamRef(const Engine::State& engine, Handle handle) {
    if (!engine.started.load()) {
      error_ = kErrorNotStarted;
      return;
    }
    Channel* candidate = engine.lookup(handle);
    if (candidate && candidate->enter()) stream_ = candidate;
  }
  ~StreamRef() {
    if (stream_) stream_->leave();
  }
  StreamRef(const StreamRef&) = delete;
  StreamRef& operator=(const StreamRef&) = delete;

  Channel* get() const { return stream_; }
  int error() const { return error_; }

 private:
  Channel* stream_ = nullptr;
  // Covers a zero, too large, unissued or refused handle; only the not-started case replaces it.
  int error_ = kErrorHandle;
};

}  // namespace

Engine::Engine(Clock clock) : state_(std::make_unique<State>(clock)) {}

Engine::~Engine() {
  if (state_->started.load()) free();
}

bool Engine::init(int device, std::uint32_t rateHz, std::uint32_t flags) {
  std::unique_ptr<OutputDevice> made;
  if (device == kSilentDevice) made = makeSilentOutput(state_->manualClock.get());
  return init(std::move(made), rateHz, flags);
}

bool Engine::init(std::unique_ptr<OutputDevice> device,
                  std::uint32_t /*rateHz: streams play at their own rate*/, std::uint32_t flags) {
  State& e = *state_;
  std::lock_guard<std::mutex> lock(e.lifecycle);
  const int refused = e.started.load() ? kErrorAlreadyStarted
                      : flags != 0     ? kErrorBadArgument
                      : !device        ? kErrorDevice
                                       : kOk;
  if (refused != kOk) {
    if (device) device->shutdown();
    return fail(refused);
  }
  e.device = std::move(device);
  e.started.store(true);
  setError(kOk);
  return true;
}

Handle Engine::streamCreateFile(const std::filesystem::path& path, std::uint64_t offset,
                                std::uint64_t length, std::uint32_t flags) {
  State& e = *state_;
  std::lock_guard<std::mutex> lock(e.lifecycle);
  if (!e.started.load()) return fail(kErrorNotStarted), 0;
  if (offset != 0 || length != 0 || flags != kStreamDefault) return fail(kErrorBadArgument), 0;
  if (e.nextHandle > kMaxStreams) return fail(kErrorMemory), 0;
  Stream* stream = nullptr;
  if (const int created = Stream::create(path, e.device.get(), &stream); created != kOk) {
    return fail(created), 0;
  }
  setError(kOk);
  return e.registerLocked(std::unique_ptr<Channel>(stream));
}

Handle Engine::streamCreateTrack(std::shared_ptr<const TrackFile> track) {
  State& e = *state_;
  std::lock_guard<std::mutex> lock(e.lifecycle);
  if (!e.started.load()) return fail(kErrorNotStarted), 0;
  if (!track) return fail(kErrorBadArgument), 0;
  if (e.nextHandle > kMaxStreams) return fail(kErrorMemory), 0;
  Stream* stream = nullptr;
  if (const int created = Stream::create(std::move(track), e.device.get(), &stream);
      created != kOk) {
    return fail(created), 0;
  }
  setError(kOk);
  return e.registerLocked(std::unique_ptr<Channel>(stream));
}

Handle Engine::recordStart(const std::string& sourceName, std::uint32_t flags) {
  State& e = *state_;
  std::lock_guard<std::mutex> lock(e.lifecycle);
  if (!e.started.load()) return fail(kErrorNotStarted), 0;
  if (flags != kRecordDefault) return fail(kErrorBadArgument), 0;
  if (e.nextHandle > kMaxStreams) return fail(kErrorMemory), 0;
  int error = kErrorUnknown;
  std::unique_ptr<Capture> capture = e.device->capture(sourceName, &error);
  if (!capture) return fail(error), 0;
  setError(kOk);
  return e.registerLocked(std::make_unique<CaptureStream>(std::move(capture)));
}

bool Engine::listSources(std::vector<SourceInfo>* sources) {
  State& e = *state_;
  std::lock_guard<std::mutex> lock(e.lifecycle);
  if (!e.started.load()) return fail(kErrorNotStarted);
  if (!sources) return fail(kErrorBadArgument);
  int error = kErrorUnknown;
  if (!e.device->listSources(sources, &error)) return fail(error);
  setError(kOk);
  return true;
}

bool Engine::channelPlay(Handle handle, bool restart) {
  std::lock_guard<std::mutex> lock(state_->lifecycle);
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error());
  if (const int played = ref.get()->play(restart); played != kOk) return fail(played);
  setError(kOk);
  return true;
}

std::uint64_t Engine::channelGetPosition(Handle handle, std::uint32_t mode) {
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error()), kInvalidBytes;
  if (mode != kPosByte) return fail(kErrorBadArgument), kInvalidBytes;
  const std::uint64_t bytes = ref.get()->positionFrames() * frameBytes(*ref.get());
  setError(kOk);
  return bytes;
}

std::uint64_t Engine::channelGetLength(Handle handle, std::uint32_t mode) {
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error()), kInvalidBytes;
  if (mode != kPosByte) return fail(kErrorBadArgument), kInvalidBytes;
  setError(kOk);
  return ref.get()->lengthFrames() * frameBytes(*ref.get());
}

namespace {

// The spectrum at the stream's position now, into magnitudes; returns that position.
std::uint64_t readSpectrumAtPosition(Channel& stream, float* magnitudes,
                                     SpectrumPrecision precision = SpectrumPrecision::kDouble) {
  const std::uint64_t position = stream.positionFrames();
  // Mixed to mono straight into this thread's transform buffer: nothing allocated per call.
  stream.readMonoFrames(stream.spectrumFirstFrame(position, kSpectrumFrames), kSpectrumFrames,
                        spectrumInput());
  computeSpectrumOfInput(magnitudes, precision);
  return position;
}

}  // namespace

std::int32_t Engine::channelGetData(Handle handle, float* buffer, std::uint32_t mode) {
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error()), -1;
  if (!buffer || mode != kDataFft4096) return fail(kErrorBadArgument), -1;
  readSpectrumAtPosition(*ref.get(), buffer);
  setError(kOk);
  return kSpectrumBins * static_cast<std::int32_t>(sizeof(float));
}

bool Engine::channelGetSpectrum(Handle handle, float* magnitudes, std::uint64_t* positionFrames,
                                SpectrumPrecision precision) {
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error());
  if (!magnitudes || !positionFrames) return fail(kErrorBadArgument);
  *positionFrames = readSpectrumAtPosition(*ref.get(), magnitudes, precision);
  setError(kOk);
  return true;
}

std::uint64_t Engine::channelGetPositionFrames(Handle handle) {
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error()), kInvalidFrames;
  setError(kOk);
  return ref.get()->positionFrames();
}

double Engine::channelBytes2Seconds(Handle handle, std::uint64_t positionBytes) {
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error()), -1.0;
  const double bytesPerSecond = static_cast<double>(ref.get()->rateHz()) *
                                static_cast<double>(frameBytes(*ref.get()));
  setError(kOk);
  return static_cast<double>(positionBytes) / bytesPerSecond;
}

bool Engine::channelGetLevelEx(Handle handle, float* levels, float lengthSeconds,
                               std::uint32_t flags) {
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error());
  if (!levels || flags != kLevelRms || !(lengthSeconds > 0.0f) || lengthSeconds > kMaxLevelSeconds) {
    return fail(kErrorBadArgument);
  }
  Channel& stream = *ref.get();
  const auto position = static_cast<std::int64_t>(stream.positionFrames());
  const auto frames = static_cast<std::uint64_t>(std::lround(lengthSeconds * stream.rateHz()));
  std::vector<float> samples(frames * static_cast<std::uint64_t>(stream.channels()));
  stream.readFrames(position - static_cast<std::int64_t>(frames), frames, samples.data());
  computeRmsLevels(samples.data(), frames, stream.channels(), levels);
  setError(kOk);
  return true;
}

bool Engine::channelGetInfo(Handle handle, ChannelInfo* info) {
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error());
  if (!info) return fail(kErrorBadArgument);
  info->rateHz = ref.get()->rateHz();
  info->channels = ref.get()->channels();
  info->lengthFrames = ref.get()->lengthFrames();
  setError(kOk);
  return true;
}

bool Engine::channelGetDecodeStats(Handle handle, DecodeStats* stats) {
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error());
  if (!stats) return fail(kErrorBadArgument);
  if (!ref.get()->decodeStats(stats)) return fail(kErrorHandle);
  setError(kOk);
  return true;
}

bool Engine::channelGetOutputGlitches(Handle handle, OutputGlitches* glitches) {
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error());
  if (!glitches) return fail(kErrorBadArgument);
  *glitches = ref.get()->outputGlitches();
  setError(kOk);
  return true;
}

bool Engine::channelPause(Handle handle) {
  std::lock_guard<std::mutex> lock(state_->lifecycle);
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error());
  if (const int paused = ref.get()->pause(); paused != kOk) return fail(paused);
  setError(kOk);
  return true;
}

bool Engine::channelSetPosition(Handle handle, std::uint64_t positionBytes, std::uint32_t mode) {
  std::lock_guard<std::mutex> lock(state_->lifecycle);
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error());
  if (mode != kPosByte) return fail(kErrorBadArgument);
  const std::uint64_t frame =
      std::min(positionBytes / frameBytes(*ref.get()), ref.get()->lengthFrames());
  if (const int moved = ref.get()->setPositionFrames(frame); moved != kOk) return fail(moved);
  setError(kOk);
  return true;
}

bool Engine::channelSetVolume(Handle handle, float volume) {
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error());
  const float level = volume > 0.0f ? std::min(volume, kMaxVolume) : 0.0f;
  if (const int set = ref.get()->setVolume(level); set != kOk) return fail(set);
  setError(kOk);
  return true;
}

float Engine::channelGetVolume(Handle handle) {
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error()), -1.0f;
  setError(kOk);
  return ref.get()->volume();
}

float Engine::channelGetMaxVolume(Handle handle) {
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error()), -1.0f;
  setError(kOk);
  return ref.get()->maxVolume();
}

int Engine::channelIsActive(Handle handle) {
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error()), kActiveStopped;
  setError(kOk);
  return ref.get()->activity();
}

bool Engine::channelSetNext(Handle handle, Handle next) {
  std::lock_guard<std::mutex> lock(state_->lifecycle);
  StreamRef ref(*state_, handle);
  if (!ref.get()) return fail(ref.error());
  StreamRef nextRef(*state_, next);
  if (next != 0 && !nextRef.get()) return fail(nextRef.error());
  if (const int linked = ref.get()->setNext(nextRef.get()); linked != kOk) return fail(linked);
  setError(kOk);
  return true;
}

bool Engine::streamFree(Handle handle) {
  State& e = *state_;
  std::lock_guard<std::mutex> lock(e.lifecycle);
  if (!e.started.load()) return fail(kErrorNotStarted);
  Channel* stream = e.takeSlot(handle);
  if (!stream) return fail(kErrorHandle);
  // Callers that found it before wait in shutdown(); the object is deleted with the engine.
  stream->shutdown();
  e.liveStreams.erase(std::find(e.liveStreams.begin(), e.liveStreams.end(), stream));
  setError(kOk);
  return true;
}

bool Engine::free() {
  State& e = *state_;
  std::lock_guard<std::mutex> lock(e.lifecycle);
  if (!e.started.load()) return fail(kErrorNotStarted);
  e.started.store(false);
  for (Channel* stream : e.liveStreams) stream->shutdown();
  e.liveStreams.clear();
  e.device->shutdown();
  e.device.reset();
  setError(kOk);
  return true;
}

int Engine::errorGetCode() const { return lastErrorCode(); }

void Engine::advanceClock(std::chrono::nanoseconds step) {
  if (state_->manualClock) state_->manualClock->advance(step);
}

std::chrono::nanoseconds Engine::manualClockNow() const {
  return state_->manualClock ? state_->manualClock->now() : std::chrono::nanoseconds{0};
}

}  // namespace audio
