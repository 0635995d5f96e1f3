#pragma once
// What the engine's reads need of a handle's object: a played file (Stream) or a capture of what
// the sound server carries (CaptureStream). The engine functions are the same for both.

#include <cstdint>

#include "audio/engine.h"

namespace audio {

struct DecodeStats;

class Channel {
 public:
  virtual ~Channel() = default;

  virtual int rateHz() const = 0;
  virtual int channels() const = 0;
  // Frames in the whole channel; a capture never ends (see CaptureStream).
  virtual std::uint64_t lengthFrames() const = 0;

  // Callers bracket every use with enter()/leave(); enter() fails once shutdown has begun.
  virtual bool enter() = 0;
  virtual void leave() = 0;

  // Starts playback (a capture runs from its creation: kOk). The caller is inside.
  virtual int play(bool restart) = 0;

  // Pause, seek and volume (channelPause, channelSetPosition, channelSetVolume in engine.h).
  // A capture has none of them: kErrorNotAvailable. The caller is inside.
  virtual int pause() { return kErrorNotAvailable; }
  virtual int setPositionFrames(std::uint64_t /*frame*/) { return kErrorNotAvailable; }
  virtual int setVolume(float /*volume*/) { return kErrorNotAvailable; }
  // The server's reading, else the last volume set, 1 before any (the server's own); a
  // capture's is 1.
  virtual float volume() const { return 1.0f; }
  // The loudest volume its output gives it (Playback::maxVolume); 1 when it has none yet.
  virtual float maxVolume() const { return 1.0f; }
  // kActiveStopped, kActivePlaying or kActivePaused (engine.h).
  virtual int activity() { return kActivePlaying; }

  // Lets next (a file of the same engine, not playing yet) follow this one in the same server
  // stream, its first frame right after this one's last (channelSetNext in engine.h); nullptr
  // ends it. A capture has none: kErrorNotAvailable. Engine lifecycle only.
  virtual int setNext(Channel* /*next*/) { return kErrorNotAvailable; }

  // The frame being heard now: monotonic. Any thread.
  virtual std::uint64_t positionFrames() = 0;

  // The first frame of the spectrum's kSpectrumFrames window for a position: centred on it
  // for a file, ending at it for a capture, which holds nothing after it.
  virtual std::int64_t spectrumFirstFrame(std::uint64_t positionFrames, int windowFrames) const = 0;

  virtual OutputGlitches outputGlitches() = 0;

  // Copies frames [firstFrame, firstFrame + frames) (interleaved, 0 where there are none).
  virtual void readFrames(std::int64_t firstFrame, std::uint64_t frames, float* out) = 0;
  // The same frames with their channels averaged: out holds one float per frame.
  virtual void readMonoFrames(std::int64_t firstFrame, std::uint64_t frames, float* out) = 0;

  // A decoder's progress; false for a channel that decodes nothing.
  virtual bool decodeStats(DecodeStats* stats) const = 0;

  // Stops and frees the buffers. Waits for callers inside to leave. Engine lifecycle only.
  virtual void shutdown() = 0;
};

}  // namespace audio
