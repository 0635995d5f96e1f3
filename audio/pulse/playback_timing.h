#pragma once
// The arithmetic of a server playback stream's clock: the stream's time as frames, the clock
// that stands in while the server is gone, the frame a new stream starts from, and when the
// server's request for data counts as the decoder running short. Pure; any thread, the
// sound-server callbacks too (no allocation, no lock).

#include <algorithm>
#include <cstdint>

#include "audio/engine.h"
#include "audio/frame_time.h"

namespace audio {

// Marks an end that is not known yet (decoding still runs).
inline constexpr std::uint64_t kNoEndFrames = ~std::uint64_t{0};

// The server's stream time (microseconds, pa_stream_get_time) as frames at rateHz, rounded
// down. Exact up to about 580 years.
constexpr std::uint64_t usToFrames(std::uint64_t us, int rateHz) {
  return framesAfterNs(us * 1000, rateHz);
}

// The frame heard at a stream's time: the frame the source started from (baseFrames) plus the
// frames the stream's clock has passed since that frame, which sits offsetFrames into the
// stream (after the frames of the track before it, when it follows one in the same stream;
// else 0): baseFrames until then.
constexpr std::uint64_t streamHeardFrames(std::uint64_t baseFrames, std::uint64_t offsetFrames,
                                          std::uint64_t timeUs, int rateHz) {
  const std::uint64_t streamFrames = usToFrames(timeUs, rateHz);
  return streamFrames <= offsetFrames ? baseFrames : baseFrames + (streamFrames - offsetFrames);
}

// Where in the server stream the next source's first frame goes: right after this source's
// last one (endFrames), this source having started at baseFrames, offsetFrames into the
// stream.
constexpr std::uint64_t joinStreamFrames(std::uint64_t offsetFrames, std::uint64_t baseFrames,
                                         std::uint64_t endFrames) {
  return offsetFrames + (endFrames > baseFrames ? endFrames - baseFrames : 0);
}

// What one refill hands the server: up to requestedFrames, first this source's decoded frames
// up to its end, then, once its last frame is handed over and only then, the next source's
// (when one follows in the same stream), as far as its decoder has reached.
struct FillPlan {
  std::uint64_t ownFrames = 0;
  std::uint64_t nextFrames = 0;
};

// delivered/written: this source's frames handed over and decoded; endFrames its end (the
// length, or where decoding ended; kNoEndFrames while that is not known). The same for the
// next source, when hasNext.
constexpr FillPlan planFill(std::uint64_t requestedFrames, std::uint64_t delivered,
                            std::uint64_t written, std::uint64_t endFrames, bool hasNext,
                            std::uint64_t nextDelivered, std::uint64_t nextWritten) {
  FillPlan plan;
  const std::uint64_t ready = std::min(written, endFrames);
  if (ready > delivered) plan.ownFrames = std::min(requestedFrames, ready - delivered);
  const bool ownEndHanded = endFrames != kNoEndFrames && delivered + plan.ownFrames >= endFrames;
  if (hasNext && ownEndHanded && nextWritten > nextDelivered) {
    plan.nextFrames = std::min(requestedFrames - plan.ownFrames, nextWritten - nextDelivered);
  }
  return plan;
}

// Where the position stands while no stream plays (the server gone, a new stream not started
// yet): from baseFrames at baseNs on at the steady clock's pace, or still at baseFrames while
// paused. A nowNs before baseNs counts as baseNs.
struct LostServerClock {
  std::uint64_t baseFrames = 0;
  std::int64_t baseNs = 0;
  bool paused = false;

  constexpr std::uint64_t framesAt(std::int64_t nowNs, int rateHz) const {
    if (paused || nowNs <= baseNs) return baseFrames;
    return baseFrames + framesAfterNs(static_cast<std::uint64_t>(nowNs - baseNs), rateHz);
  }
};

// The frame a stream opened again takes its first data from: leadFrames beyond the frame
// shown now (about when its first frame is heard, so the picture runs on to it without a
// jump), never beyond endFrames (the end: nothing left to play).
constexpr std::uint64_t resumeFromFrames(std::uint64_t shownFrames, std::uint64_t leadFrames,
                                         std::uint64_t endFrames) {
  return std::min(endFrames, shownFrames + leadFrames);
}

// Whether a server request for requestedFrames finds the decoder short: only once playing
// (the first request may come before the first decoded chunk), and only while decoding still
// has frames to give (not at the end of the track, endFrames unknown).
constexpr bool ringRunsShort(std::uint64_t deliveredFrames, std::uint64_t requestedFrames,
                             std::uint64_t writtenFrames, std::uint64_t lengthFrames,
                             std::uint64_t endFrames) {
  return deliveredFrames > 0 && writtenFrames < deliveredFrames + requestedFrames &&
         writtenFrames < lengthFrames && endFrames == kNoEndFrames;
}

// A volume of 0..kMaxVolume (Playback::setVolume) in the server's units, where normVolume is
// its 100 %: rounded to the nearest unit, so a level of k / 100 shows as exactly k % in the
// mixer. Outside that range (and NaN) it is taken at the nearer end.
constexpr std::uint32_t mixerVolume(float volume, std::uint32_t normVolume) {
  if (!(volume > 0.0f)) return 0;
  const double level = std::min(static_cast<double>(volume), static_cast<double>(kMaxVolume));
  return static_cast<std::uint32_t>(level * normVolume + 0.5);
}

}  // namespace audio
