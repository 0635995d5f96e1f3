#pragma once
// What a sound server's capture hands the engine: a ring it fills with what a source carries,
// and how long after their capture the monitored output's frames are heard.

#include <cstdint>
#include <string>
#include <vector>

namespace audio {

class SampleRing;

class Capture {
 public:
  virtual ~Capture() = default;

  // The format of the ring, fixed for the capture's life: the first source's own rate and
  // channel count (a later source, after the default sink has changed, is converted to it).
  virtual int rateHz() const = 0;
  virtual int channels() const = 0;

  // Appended to on the server's thread, one writer; stays valid until stop() has returned.
  // Time with no data from the server (a paused or suspended sink, a lost server) is appended
  // as silence, so the frames written follow the clock.
  virtual const SampleRing& ring() const = 0;

  // Frames between a frame's capture and its being heard: the monitored sink's reported
  // latency at the ring's rate, kept up to date; 0 for a source that is no monitor. Any
  // thread, never blocks.
  virtual std::uint64_t heardDelayFrames() const = 0;

  // Ends the capture: afterwards nothing is written to the ring. Engine lifecycle only.
  virtual void stop() = 0;
};

}  // namespace audio
