#pragma once
// What an output device does for one playing stream; the stream asks it where playback is.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/capture.h"
#include "audio/engine.h"

struct AVChannelLayout;

namespace audio {

class ManualClock;
class SampleRing;

// The part of a stream an output may read: its ring and the frames decoding has settled.
struct PlaybackSource {
  const SampleRing* ring = nullptr;
  int rateHz = 0;
  int channels = 0;
  std::uint64_t lengthFrames = 0;
  // The file's channel layout as FFmpeg reports it: which speaker each channel of the ring
  // belongs on. nullptr: the default layout for the channel count.
  std::shared_ptr<const AVChannelLayout> layout;
  // What the sound server's mixer shows the stream as (its media.name): the track's title.
  std::string name;
  // Where playback starts (the ring's first frame: a seek), whether it starts paused, and at
  // which volume (setVolume below; negative: the server's own choice).
  std::uint64_t startFrame = 0;
  bool paused = false;
  float volume = -1.0f;
};

class Playback {
 public:
  virtual ~Playback() = default;

  // The output's glitches so far (engine.h). Any thread, never blocks. Outputs without a
  // server have none.
  virtual OutputGlitches glitches() { return {}; }

  // The frame being heard now, counted from the first frame of the file (startFrame at the
  // start). May run past the stream's end; the stream clamps it. Main and analysis threads,
  // at the same time.
  virtual std::uint64_t heardFrames() = 0;

  // Frames the output has taken from the ring; the decoder keeps its ring ahead of these.
  // Any thread, never blocks.
  virtual std::uint64_t consumedFrames() = 0;

  // Frames that will never arrive beyond endFrames (decoding ended there). Decoder thread.
  virtual void setEndFrames(std::uint64_t endFrames) = 0;

  // Pauses (true) or resumes (false): the sound stops as soon as the output can make it, the
  // heard frame stands still meanwhile, and playback goes on from the frame where it stopped.
  // Any thread but the output's own callbacks; one caller at a time.
  virtual void setPaused(bool paused) = 0;

  // The stream's volume, 0..1 as the sound server's mixer shows it (its percent / 100, on the
  // server's own curve, not linear amplitude; up to kMaxVolume). Outputs without a mixer
  // ignore it. As setPaused.
  virtual void setVolume(float /*volume*/) {}

  // The stream's volume as the server last reported it, the mixer's changes included (the
  // last setVolume until the server answers); negative while unknown, and for outputs without
  // a mixer. Any thread, never blocks.
  virtual float volume() { return -1.0f; }

  // The loudest volume the server's sink gives this stream: kMaxVolume where it amplifies
  // above its 100 %, else 1 (also until it has said). kMaxVolume for outputs without a mixer.
  // Any thread, never blocks.
  virtual float maxVolume() { return kMaxVolume; }

  // Lets next's frames follow this source's last frame in the same server stream (same rate
  // and speakers: the caller has checked), so nothing is inserted between the two; *fed then
  // counts the frames of next handed over (next's decoder keeps its ring ahead of them).
  // nullptr ends it: from its return the output never touches next's ring again. Returns
  // false when the output cannot (no server stream, or a device without one). next's ring
  // outlives the link. Engine lifecycle only.
  virtual bool setNext(const PlaybackSource* /*next*/, std::atomic<std::uint64_t>* /*fed*/) {
    return false;
  }

  // Once some of next's frames have gone to the server: the output for next from here on,
  // going on in the same server stream (its position next's first frame until that frame is
  // heard); this output then plays nothing more and reports its end. Otherwise nullptr, and
  // next is let go (the caller starts it on its own). Engine lifecycle only.
  virtual std::unique_ptr<Playback> takeOverNext() { return nullptr; }

  // Stops playback; afterwards the output never touches the ring again. Engine lifecycle only.
  virtual void stop() = 0;
};

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;
  // Starts playing source from its first frame; returns nullptr and sets *error on failure.
  virtual std::unique_ptr<Playback> play(const PlaybackSource& source, int* error) = 0;
  // Starts capturing what sourceName carries (recordStart in engine.h says which source a
  // name means); returns nullptr and sets *error on failure. A device without a sound server
  // captures nothing: kErrorDevice.
  virtual std::unique_ptr<Capture> capture(const std::string& /*sourceName*/, int* error) {
    *error = kErrorDevice;
    return nullptr;
  }
  // The names capture() takes (listSources in engine.h). Returns false and sets *error when
  // there is no server to ask.
  virtual bool listSources(std::vector<SourceInfo>* /*sources*/, int* error) {
    *error = kErrorDevice;
    return false;
  }
  // The manual clock the decoder paces itself on; nullptr for a device in real time.
  virtual ManualClock* manualClock() const { return nullptr; }
  // Releases the device; every Playback has been stopped before.
  virtual void shutdown() = 0;
};

}  // namespace audio
