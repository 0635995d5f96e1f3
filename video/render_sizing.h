#pragma once
// How big a render's pools are and what memory a render takes, for the CPUs it has: the one
// place of these rules, for a single render and for a batch's plan. Pure: the CPUs come from
// the host (cli/machine_share.h), so a render given the same counts makes the same file.

#include <cstdint>

namespace video {

// The video encoder's threads for a render with cpus to itself: one a CPU, at most 16.
int encoderThreadsFor(int cpus);

// The drawing threads for frames of widthPx x heightPx with samples (GL's multisampling) and
// cpus: enough to keep up with the encoder, few enough that their buffers stay a small part of
// the memory.
int drawingThreadsFor(int widthPx, int heightPx, int samples, int cpus);

struct RenderSize {
  int widthPx = 1280;
  int heightPx = 720;
  int samples = 4;
  bool onGl = false;  // drawn in offscreen GL contexts (one-pixel lines, alpha), not on the CPU
};

// The peak resident memory of one render of size with those thread counts, in bytes: measured
// peaks rounded up (a 4 s track at 60 fps, medium; the peak is reached within the first
// second and stays): at 1280x720 224 MiB with one encoder thread, 387 MiB with 15; at 1920x1080
// 425 and 802 MiB; at 3840x2160 1415 and 2692 MiB.
std::uint64_t renderPeakBytes(const RenderSize& size, int encoderThreads, int drawingThreads);

}  // namespace video
