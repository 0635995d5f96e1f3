#pragma once
// The audio engine: plays files on the sound server (or a silent device), or captures what the
// server carries, and answers, at any moment, where playback is and what is sounding there.
//
// An Engine is an object its host makes and owns: its device, its handles and its clock are its
// own, so a process may run any number side by side (a tempo scan each, a render each).
// Every member function may be called from any thread, several at the same time, on the same
// handle. Each sets the calling thread's own last error code (errorGetCode), 0 on success.
//
// Byte unit: positions and lengths count bytes of 16-bit PCM in the stream's own format,
// bytes = frames x channels x 2, at the file's own sample rate and channel count, whatever
// the output device actually receives.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/spectrum.h"

namespace audio {

class OutputDevice;  // playback.h
class TrackFile;     // track_file.h
class ManualClock;   // manual_clock.h
struct DecodeStats;  // engine_stats.h

using Handle = std::uint32_t;  // 0 is never a valid stream

// Last-error codes; errorGetCode() returns one of these as an int.
enum ErrorCode : int {
  kOk = 0,
  kErrorNotStarted = 1,      // init() has not succeeded (or free() has run since)
  kErrorAlreadyStarted = 2,  // init() called while the engine already runs
  kErrorDevice = 3,          // no such device, or no sound server to play on
  kErrorFileOpen = 4,        // the file is missing, unreadable, or not a regular file
  kErrorFileFormat = 5,      // the file is not audio this engine can decode
  kErrorHandle = 6,          // the handle names no live stream
  kErrorBadArgument = 7,     // a null buffer, an unknown mode or flag, a bad value
  kErrorMemory = 8,          // an allocation failed
  kErrorUnknown = 9,         // anything else
  kErrorSourceName = 10,     // recordStart: the server has no sink or source of that name
  kErrorNotAvailable = 11,   // not for this handle: a capture cannot pause, seek or set a volume
};

// One-line meaning of a code, for logs and tools ("file is not decodable audio", ...).
const char* errorText(int code);

// The device for init() by number; a sound server's sink is made by its adapter and handed in
// (audio/pulse/output.h).
constexpr int kSilentDevice = 0;  // plays nothing, on a steady clock (tests, no sound card)

// Modes and flags.
constexpr std::uint32_t kPosByte = 0;              // channelGetPosition / channelGetLength
constexpr std::uint32_t kDataFft4096 = 0x80000004; // channelGetData: 2048 spectrum magnitudes
constexpr std::uint32_t kLevelRms = 4;             // channelGetLevelEx: RMS per channel
constexpr std::uint32_t kStreamDefault = 0;        // streamCreateFile: no options
constexpr std::uint32_t kRecordDefault = 0;        // recordStart: no options

// Returned by channelGetPosition / channelGetLength on failure.
constexpr std::uint64_t kInvalidBytes = ~std::uint64_t{0};

// The loudest a stream's volume is set: 130 % of the mixer's 100 %, as desktop players allow
// (the server amplifies in software above 100 %).
inline constexpr float kMaxVolume = 1.3f;

// Largest channel count a stream may have; a level buffer of this size always suffices.
constexpr int kMaxChannels = 32;

struct ChannelInfo {
  int rateHz = 0;    // the file's own sample rate
  int channels = 0;  // the file's own channel count, 1..kMaxChannels
  std::uint64_t lengthFrames = 0;  // the stream's exact length (channelGetLength in frames)
};

// Returned by channelGetPositionFrames on failure.
constexpr std::uint64_t kInvalidFrames = ~std::uint64_t{0};

// What channelIsActive says a stream is doing.
constexpr int kActiveStopped = 0;  // not started, or heard to its end
constexpr int kActivePlaying = 1;
constexpr int kActivePaused = 3;

// What channelGetOutputGlitches reports.
struct OutputGlitches {
  std::uint64_t serverUnderruns = 0;
  std::uint64_t ringShort = 0;
  std::uint64_t streamFailures = 0;
};

// One of the names recordStart takes.
struct SourceInfo {
  std::string name;
  std::string description;
  bool monitor = false;         // the monitor of a sink: what the sink plays
  bool defaultMonitor = false;  // the default sink's monitor, what recordStart("") records
};

// Which clock the silent device of an engine follows.
enum class Clock {
  kSteady,  // std::chrono::steady_clock: the silent device plays in real time
  kManual,  // the engine's manual clock: time moves only by advanceClock()
};

class Engine {
 public:
  // An engine not yet started (init). clock: what its silent device follows.
  explicit Engine(Clock clock = Clock::kSteady);
  // Frees the engine if it runs, then releases every stream and the device. No thread may be
  // inside a member function any more.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Starts the engine on a device. rateHz is the preferred output rate (streams play at their
  // own rate; the sound server may resample). flags must be 0. Returns false on failure.
  bool init(int device, std::uint32_t rateHz, std::uint32_t flags);

  // Starts the engine on a device the host made (a sound server's sink). nullptr (the adapter
  // found no server) fails with kErrorDevice; the engine owns the device from here, even when
  // it fails. Otherwise as init() above.
  bool init(std::unique_ptr<OutputDevice> device, std::uint32_t rateHz, std::uint32_t flags);

  // The calling thread's last error code; reading it does not change it.
  int errorGetCode() const;

  // Opens a file for playback. offset and length must be 0 (the whole file); flags kStreamDefault.
  // Reads only the file's headers (it does not decode the whole file). Returns 0 on failure.
  Handle streamCreateFile(const std::filesystem::path& path, std::uint64_t offset,
                          std::uint64_t length, std::uint32_t flags);
  // The same for a track its host has opened already (audio/track_file.h) and may read too,
  // so that the file is opened and measured once. track non-null.
  Handle streamCreateTrack(std::shared_ptr<const TrackFile> track);

  // Starts playback; restart=false resumes where it stands. Fails for handle 0 or a dead handle.
  bool channelPlay(Handle handle, bool restart);

  // The byte position being heard now: 0 before playback, monotonic, never above the length, and
  // exactly the length once the last frame has been heard. kInvalidBytes on failure.
  std::uint64_t channelGetPosition(Handle handle, std::uint32_t mode);

  // The stream's exact length in bytes, known from creation. kInvalidBytes on failure.
  std::uint64_t channelGetLength(Handle handle, std::uint32_t mode);

  // mode kDataFft4096: fills buffer[0..2047] with |X_k| * 2 / 4096 of the Hann-windowed mono mix
  // of the 4096 frames centred on the position (frames outside the stream count as 0).
  // Returns the bytes written (8192), or -1 on failure (buffer untouched).
  std::int32_t channelGetData(Handle handle, float* buffer, std::uint32_t mode);

  // One read of what channelGetData and channelGetPosition give, at one moment: fills
  // magnitudes[0..2047] as channelGetData does for the position it reads, and sets
  // *positionFrames to that position in frames. false on failure (both untouched). precision:
  // spectrum.h's (kSingle for readers that ask for it, channelGetData's is kDouble).
  bool channelGetSpectrum(Handle handle, float* magnitudes, std::uint64_t* positionFrames,
                          SpectrumPrecision precision = SpectrumPrecision::kDouble);

  // channelGetPosition in frames; kInvalidFrames on failure.
  std::uint64_t channelGetPositionFrames(Handle handle);

  // bytes / (rate x channels x 2). Negative on failure.
  double channelBytes2Seconds(Handle handle, std::uint64_t positionBytes);

  // flags kLevelRms: levels[c] = RMS of channel c over the lengthSeconds (0 < lengthSeconds <= 1,
  // round(lengthSeconds x rate) frames; frames before the stream count as 0) before the position,
  // samples in -1..1 (0..1 result), one float per channel of the stream. levels must have room
  // for channelGetInfo().channels floats. Returns false on failure (levels untouched).
  bool channelGetLevelEx(Handle handle, float* levels, float lengthSeconds, std::uint32_t flags);

  // The stream's own rate, channel count and length in frames.
  bool channelGetInfo(Handle handle, ChannelInfo* info);

  // Pauses playback: the sound stops as soon as the output can make it (a server stream is
  // corked at once), the position stands still, and channelPlay(handle, false) goes on from
  // the same frame. Before channelPlay, playback then starts paused. A capture:
  // kErrorNotAvailable.
  bool channelPause(Handle handle);

  // Moves playback to positionBytes (mode kPosByte; rounded down to a whole frame, at most the
  // length): the decoder starts again there, the output plays from that frame (paused if it
  // was), and the position reads it at once and is monotonic from there. A capture:
  // kErrorNotAvailable.
  bool channelSetPosition(Handle handle, std::uint64_t positionBytes, std::uint32_t mode);

  // The stream's volume, 0..kMaxVolume as the sound server's mixer shows it (its percent /
  // 100, on the server's curve: not linear amplitude); values outside are taken at the nearer
  // end. Kept across seeks and a server that comes back. The silent device has no mixer and
  // ignores it.
  bool channelSetVolume(Handle handle, float volume);
  // The stream's volume as the server last reported it (a mixer's change included: it is kept
  // across seeks too), else the volume last set, 1 before any; negative on failure.
  float channelGetVolume(Handle handle);
  // The loudest volume worth setting on the stream: kMaxVolume where the server's sink
  // amplifies above its 100 % (its volume has a decibel scale, which desktop mixers also ask
  // for before they go above 100 %), else 1; 1 until the server has said, and for a stream
  // not playing. The silent device's streams: kMaxVolume. Negative on failure.
  float channelGetMaxVolume(Handle handle);

  // Plays next (a file stream not started yet) gaplessly after handle: when their rates and
  // speakers match, next's first frame goes into handle's server stream right after handle's
  // last frame, and channelPlay(next), called once handle's end is heard, goes on in that
  // stream (its position counting from its first frame heard). Seeks of handle keep the link;
  // a seek of next, freeing either, or a lost server ends it, and next then opens a stream of
  // its own when played, as without a link. next 0 ends the link. kErrorNotAvailable when the
  // formats differ (the link is not made), kErrorBadArgument for a capture, handle itself or
  // a stream that plays. The silent device keeps the link but plays next on its own.
  bool channelSetNext(Handle handle, Handle next);

  // What the stream is doing (kActive...); a capture is always playing. kActiveStopped also
  // on failure.
  int channelIsActive(Handle handle);

  // Stops a stream's playback and decoding and releases its buffers; the handle is dead from
  // then on (kErrorHandle). A call on it in another thread is waited for. Any thread.
  bool streamFree(Handle handle);

  // Output glitches of a stream so far: the sound server's underflow reports, the times it
  // asked for data that the decoder had not yet produced, and the server streams that failed
  // (dropped, or refused when opened again on a server that came back: each is retried).
  // Diagnostics for load tests; the program itself never reads them. The silent device has none.
  bool channelGetOutputGlitches(Handle handle, OutputGlitches* glitches);

  // Starts capturing what the sound server carries (on a device with a server; the silent
  // device captures nothing), into a handle that the reads above take as they take a file's:
  //  - sourceName empty: the monitor of the server's default sink (the one the server names as
  //    that sink's monitor, never the default source), moving to the new default sink's monitor
  //    when the default changes; otherwise a sink of that name (its monitor) or a source.
  //  - The position is the frames captured, less the monitored sink's reported latency (kept up
  //    to date), so the reads answer for what is being heard. Time in which the server delivers
  //    nothing (a paused or suspended sink, the server gone) counts as silence.
  //  - The length is the largest byte count an int64 holds: a capture never ends.
  //  - channelGetData's window ends at the position: nothing after it exists yet.
  //  - When the server goes away and comes back, capture resumes once the source is there again.
  // flags must be kRecordDefault. Returns 0 on failure: kErrorNotStarted, kErrorDevice (the silent
  // device, or no sink to take a default from), kErrorSourceName (no sink or source of that name).
  Handle recordStart(const std::string& sourceName, std::uint32_t flags);

  // The server's sink monitors (first) and other sources, as recordStart names them. Returns
  // false and kErrorNotStarted / kErrorDevice when there is no server to ask.
  bool listSources(std::vector<SourceInfo>* sources);

  // Stops playback and releases the device and every stream's buffers. Threads that still call
  // in get kErrorNotStarted / kErrorHandle; what they touch stays allocated until the engine is
  // destroyed. init() may start it again; earlier handles stay dead.
  bool free();

  // The decoder's progress on a live stream (engine_stats.h), for tests that check the length
  // against real decoding.
  bool channelGetDecodeStats(Handle handle, DecodeStats* stats);

  // The manual clock (Clock::kManual): position = floor(elapsed since channelPlay x rate)
  // frames, and the spectrum and level reads wait for the decoder, so every result is
  // deterministic. advanceClock moves it on by step (a step <= 0 does nothing) and wakes the
  // decoders whose time has come; manualClockNow is the sum of every step so far. Both do
  // nothing / return 0 on a steady-clock engine. Any thread.
  void advanceClock(std::chrono::nanoseconds step);
  std::chrono::nanoseconds manualClockNow() const;

  struct State;  // engine.cpp

 private:
  const std::unique_ptr<State> state_;
};

}  // namespace audio
