// Reads raw 8-bit grey frames (WIDTH x HEIGHT bytes each) from standard input and prints, one
// line per frame, how many pixels brighter than a threshold lie in a ring around the centre:
//
//   frame_annulus WIDTH HEIGHT INNER OUTER [THRESHOLD]
//
// INNER and OUTER are radii in pixels (INNER <= r < OUTER, measured from the frame's centre);
// THRESHOLD defaults to 40. Exit 2 on a usage error.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) {
    std::fputs("usage: frame_annulus WIDTH HEIGHT INNER OUTER [THRESHOLD]\n", stderr);
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const double inner = std::atof(argv[3]);
  const double outer = std::atof(argv[4]);
  const int threshold = argc == 6 ? std::atoi(argv[5]) : 40;
  if (width <= 0 || height <= 0 || inner < 0 || outer <= inner) {
    std::fputs("frame_annulus: bad size or radii\n", stderr);
    return 2;
  }
  std::vector<unsigned char> frame(static_cast<std::size_t>(width) * height);
  // The ring's pixels, found once.
  std::vector<std::size_t> ring;
  const double cx = width / 2.0;
  const double cy = height / 2.0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double r = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (r >= inner && r < outer) ring.push_back(static_cast<std::size_t>(y) * width + x);
    }
  }
  while (std::fread(frame.data(), 1, frame.size(), stdin) == frame.size()) {
    long count = 0;
    for (const std::size_t i : ring) count += frame[i] > threshold;
    std::printf("%ld\n", count);
  }
  return 0;
}
