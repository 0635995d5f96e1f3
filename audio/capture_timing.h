#pragma once
// The arithmetic of a capture's clock: how far behind the captured frames the heard ones are,
// and how much silence stands for a time in which the server delivered nothing. Pure; any
// thread.

#include <cstdint>

namespace audio {

// The most a capture's position is held back: the ring keeps this much behind the newest
// frame besides the reads' own windows. A sink that reports more is taken at this.
inline constexpr std::uint64_t kMaxHeardDelayUs = 2'000'000;

// A sink's reported latency (microseconds) as frames at rateHz, rounded to the nearest frame,
// at most kMaxHeardDelayUs worth.
std::uint64_t heardDelayFrames(std::uint64_t latencyUs, int rateHz);

// No data for longer than this counts as silence: well above a fragment's period (10 ms) and a
// loaded machine's stalls, well below the second in which a paused picture must settle.
inline constexpr std::int64_t kSilenceAfterNs = 200'000'000;

// Frames of silence owed for the time since sinceNs, the later of the last data and the last
// silence appended: 0 until kSilenceAfterNs have passed, then the whole time since sinceNs at
// rateHz (rounded down). The caller appends them and moves sinceNs to nowNs.
std::uint64_t silenceFramesOwed(std::int64_t nowNs, std::int64_t sinceNs, int rateHz);

}  // namespace audio
