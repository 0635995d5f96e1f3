// The public engine functions: argument checks, error codes, and the handle registry.
#include "audio/engine.h"

#include <algorithm>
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

constexpr std::uint32_t kMaxStreams = 1 << 16;  // handles per process
constexpr float kMaxLevelSeconds = 1.0f;

struct Engine {
  std::mutex lifecycle;  // init, free, stream creation and play, one at a time
  std::atomic<bool> started{false};
  std::unique_ptr<OutputDevice> device;
  std::vector<Channel*> liveStreams;
  std::atomic<Channel*> slots[kMaxStreams] = {};
  std::uint32_t nextHandle = 1;
};

// Allocated once and never destroyed: engine threads and late callers may still reach it while
// the process exits.
Engine& engine() {
  static Engine* const instance = new Engine;
  return *instance;
}

// A stream or capture held for the length of one call; shutdown() waits for it to be let go.
class StreamRef {
 public:
  explicit StreamRef(Handle handle) {
    Engine& e = engine();
    if (!e.started.load()) {
      error_ = kErrorNotStarted;
      return;
    }
    if (handle == 0 || handle > kMaxStreams) return;
    Channel* candidate = e.slots[handle - 1].load();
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
  int error_ = kErrorHandle;
};

std::uint64_t frameBytes(const Channel& stream) {
  return static_cast<std::uint64_t>(stream.channels()) * 2;
}

// Gives a new stream or capture the next handle. Lifecycle mutex held.
Handle registerLocked(Engine& e, Channel* stream) {
  const Handle handle = e.nextHandle++;
  e.liveStreams.push_back(stream);
  e.slots[handle - 1].store(stream);
  return handle;
}

}  // namespace

bool init(int device, std::uint32_t rateHz, std::uint32_t flags) {
  std::unique_ptr<OutputDevice> made;
  if (device == kSilentDevice) made = makeSilentOutput(manualClockEnabled());
  return init(std::move(made), rateHz, flags);
}

bool init(std::unique_ptr<OutputDevice> device, std::uint32_t /*rateHz: streams play at their own rate*/,
          std::uint32_t flags) {
  Engine& e = engine();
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

Handle streamCreateFile(const std::filesystem::path& path, std::uint64_t offset,
                        std::uint64_t length, std::uint32_t flags) {
  Engine& e = engine();
  std::lock_guard<std::mutex> lock(e.lifecycle);
  if (!e.started.load()) return fail(kErrorNotStarted), 0;
  if (offset != 0 || length != 0 || flags != kStreamDefault) return fail(kErrorBadArgument), 0;
  if (e.nextHandle > kMaxStreams) return fail(kErrorMemory), 0;
  Stream* stream = nullptr;
  if (const int created = Stream::create(path, e.device.get(), &stream); created != kOk) {
    return fail(created), 0;
  }
  setError(kOk);
  return registerLocked(e, stream);
}

Handle recordStart(const std::string& sourceName, std::uint32_t flags) {
  Engine& e = engine();
  std::lock_guard<std::mutex> lock(e.lifecycle);
  if (!e.started.load()) return fail(kErrorNotStarted), 0;
  if (flags != kRecordDefault) return fail(kErrorBadArgument), 0;
  if (e.nextHandle > kMaxStreams) return fail(kErrorMemory), 0;
  int error = kErrorUnknown;
  std::unique_ptr<Capture> capture = e.device->capture(sourceName, &error);
  if (!capture) return fail(error), 0;
  auto* stream = new CaptureStream(std::move(capture));  // never deleted, as a Stream
  setError(kOk);
  return registerLocked(e, stream);
}

bool listSources(std::vector<SourceInfo>* sources) {
  Engine& e = engine();
  std::lock_guard<std::mutex> lock(e.lifecycle);
  if (!e.started.load()) return fail(kErrorNotStarted);
  if (!sources) return fail(kErrorBadArgument);
  int error = kErrorUnknown;
  if (!e.device->listSources(sources, &error)) return fail(error);
  setError(kOk);
  return true;
}

bool channelPlay(Handle handle, bool restart) {
  std::lock_guard<std::mutex> lock(engine().lifecycle);
  StreamRef ref(handle);
  if (!ref.get()) return fail(ref.error());
  if (const int played = ref.get()->play(restart); played != kOk) return fail(played);
  setError(kOk);
  return true;
}

std::uint64_t channelGetPosition(Handle handle, std::uint32_t mode) {
  StreamRef ref(handle);
  if (!ref.get()) return fail(ref.error()), kInvalidBytes;
  if (mode != kPosByte) return fail(kErrorBadArgument), kInvalidBytes;
  const std::uint64_t bytes = ref.get()->positionFrames() * frameBytes(*ref.get());
  setError(kOk);
  return bytes;
}

std::uint64_t channelGetLength(Handle handle, std::uint32_t mode) {
  StreamRef ref(handle);
  if (!ref.get()) return fail(ref.error()), kInvalidBytes;
  if (mode != kPosByte) return fail(kErrorBadArgument), kInvalidBytes;
  setError(kOk);
  return ref.get()->lengthFrames() * frameBytes(*ref.get());
}

std::int32_t channelGetData(Handle handle, float* buffer, std::uint32_t mode) {
  StreamRef ref(handle);
  if (!ref.get()) return fail(ref.error()), -1;
  if (!buffer || mode != kDataFft4096) return fail(kErrorBadArgument), -1;
  Channel& stream = *ref.get();
  const auto position = static_cast<std::uint64_t>(stream.positionFrames());
  // Mixed to mono straight into this thread's transform buffer: nothing allocated per call.
  stream.readMonoFrames(stream.spectrumFirstFrame(position, kSpectrumFrames), kSpectrumFrames,
                        spectrumInput());
  computeSpectrumOfInput(buffer);
  setError(kOk);
  return kSpectrumBins * static_cast<std::int32_t>(sizeof(float));
}

double channelBytes2Seconds(Handle handle, std::uint64_t positionBytes) {
  StreamRef ref(handle);
  if (!ref.get()) return fail(ref.error()), -1.0;
  const double bytesPerSecond = static_cast<double>(ref.get()->rateHz()) *
                                static_cast<double>(frameBytes(*ref.get()));
  setError(kOk);
  return static_cast<double>(positionBytes) / bytesPerSecond;
}

bool channelGetLevelEx(Handle handle, float* levels, float lengthSeconds, std::uint32_t flags) {
  StreamRef ref(handle);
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

bool channelGetInfo(Handle handle, ChannelInfo* info) {
  StreamRef ref(handle);
  if (!ref.get()) return fail(ref.error());
  if (!info) return fail(kErrorBadArgument);
  info->rateHz = ref.get()->rateHz();
  info->channels = ref.get()->channels();
  setError(kOk);
  return true;
}

bool channelPause(Handle handle) {
  std::lock_guard<std::mutex> lock(engine().lifecycle);
  StreamRef ref(handle);
  if (!ref.get()) return fail(ref.error());
  if (const int paused = ref.get()->pause(); paused != kOk) return fail(paused);
  setError(kOk);
  return true;
}

bool channelSetPosition(Handle handle, std::uint64_t positionBytes, std::uint32_t mode) {
  std::lock_guard<std::mutex> lock(engine().lifecycle);
  StreamRef ref(handle);
  if (!ref.get()) return fail(ref.error());
  if (mode != kPosByte) return fail(kErrorBadArgument);
  const std::uint64_t frame =
      std::min(positionBytes / frameBytes(*ref.get()), ref.get()->lengthFrames());
  if (const int moved = ref.get()->setPositionFrames(frame); moved != kOk) return fail(moved);
  setError(kOk);
  return true;
}

bool channelSetVolume(Handle handle, float volume) {
  StreamRef ref(handle);
  if (!ref.get()) return fail(ref.error());
  const float level = volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;
  if (const int set = ref.get()->setVolume(level); set != kOk) return fail(set);
  setError(kOk);
  return true;
}

float channelGetVolume(Handle handle) {
  StreamRef ref(handle);
  if (!ref.get()) return fail(ref.error()), -1.0f;
  setError(kOk);
  return ref.get()->volume();
}

int channelIsActive(Handle handle) {
  StreamRef ref(handle);
  if (!ref.get()) return fail(ref.error()), kActiveStopped;
  setError(kOk);
  return ref.get()->activity();
}

bool channelGetDecodeStats(Handle handle, DecodeStats* stats) {
  StreamRef ref(handle);
  if (!ref.get()) return fail(ref.error());
  if (!stats) return fail(kErrorBadArgument);
  if (!ref.get()->decodeStats(stats)) return fail(kErrorHandle);
  setError(kOk);
  return true;
}

bool channelGetOutputGlitches(Handle handle, OutputGlitches* glitches) {
  StreamRef ref(handle);
  if (!ref.get()) return fail(ref.error());
  if (!glitches) return fail(kErrorBadArgument);
  *glitches = ref.get()->outputGlitches();
  setError(kOk);
  return true;
}

bool streamFree(Handle handle) {
  Engine& e = engine();
  std::lock_guard<std::mutex> lock(e.lifecycle);
  if (!e.started.load()) return fail(kErrorNotStarted);
  if (handle == 0 || handle > kMaxStreams) return fail(kErrorHandle);
  Channel* stream = e.slots[handle - 1].exchange(nullptr);
  if (!stream) return fail(kErrorHandle);
  // Callers that found it before wait in shutdown(); the object itself is never deleted.
  stream->shutdown();
  e.liveStreams.erase(std::find(e.liveStreams.begin(), e.liveStreams.end(), stream));
  setError(kOk);
  return true;
}

bool free() {
  Engine& e = engine();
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

}  // namespace audio
