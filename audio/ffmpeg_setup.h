#pragma once
// FFmpeg's process-wide settings, made once by each program's main before any thread opens a
// file: nothing in the libraries sets them as a side effect.

#include <cstddef>

namespace audio {

// The largest single allocation FFmpeg may make in a program that opens untrusted files, so a
// crafted header cannot make a demuxer reserve gigabytes.
inline constexpr std::size_t kMaxFfmpegAllocationBytes = 64u << 20;

// Turns FFmpeg's log off (the programs report failures in their own words) and caps each of its
// allocations at maxAllocationBytes (at least kMaxFfmpegAllocationBytes). Main thread, before
// any other thread runs.
void setUpFfmpeg(std::size_t maxAllocationBytes = kMaxFfmpegAllocationBytes);

}  // namespace audio
