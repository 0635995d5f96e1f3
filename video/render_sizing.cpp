#include "video/render_sizing.h"

#include <algorithm>

namespace video {

int encoderThreadsFor(int cpus) {
  // x264's own rule would be 1.5 a CPU, but each of its frame threads holds frames in memory
  // (about 15 bytes a pixel: 30 MB at 1080p): past 16 they cost more than they give.
  return std::clamp(cpus, 1, 16);
}

int drawingThreadsFor(int widthPx, int heightPx, int samples, int cpus) {
  // A GL context (one-pixel lines) holds its multisampled buffer, the resolved one, a
  // read-back copy and two converted frames in flight: measured with 4 samples, about 32 MB at
  // 720p, 63 MB at 1080p and 228 MB at 2160p; these counts keep such a render's peak memory
  // within half as much again as a render on one context had, and more samples than 4 make
  // each context dearer. Drawing on the CPU holds only the frames in flight, and the same
  // counts keep it ahead of the encoder at every preset.
  const double pixels = static_cast<double>(widthPx) * heightPx * std::max(samples, 4) / 4.0;
  const int byMemory = pixels <= 1280.0 * 720 ? 4 : pixels <= 1920.0 * 1080 ? 3 : 2;
  const int byCores = std::clamp(cpus / 3, 1, 8);
  return std::min(byMemory, byCores);
}

std::uint64_t renderPeakBytes(const RenderSize& size, int encoderThreads, int drawingThreads) {
  const double pixels = static_cast<double>(size.widthPx) * size.heightPx;
  // Fitted to the peaks above, from above at every point: the program and its libraries, then
  // per pixel the encoder's own frames and look-ahead, our frames in flight, and each encoder
  // thread's frames.
  double bytes = 70.0 * 1024 * 1024 + pixels * (170.0 + 15.0 * std::max(encoderThreads, 1));
  // A GL context: its multisampled and resolved buffers and the read-back copy.
  if (size.onGl) bytes += pixels * std::max(drawingThreads, 1) * (4.0 * std::max(size.samples, 1) + 20.0);
  return static_cast<std::uint64_t>(bytes);
}

}  // namespace video
