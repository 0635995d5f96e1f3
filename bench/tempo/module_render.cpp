// Renders the start of a tracker module to a WAV file, for measuring tempo tools on music whose
// tempo is in its score. Prints "OUT BPM" on standard output: the module's own estimate of its
// tempo from its speed, tempo and rows per beat, once its first row has played. When the tempo changes within the excerpt the
// line gets a third field, "changes", and the BPM is the first one. Measurement only: ringbeat
// itself never links libopenmpt.

#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/click_track.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s MODULE OUT.wav SECONDS\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  openmpt_module* module = openmpt_module_create_from_memory2(
      data.data(), data.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (module == nullptr) {
    std::fprintf(stderr, "%s: not a module\n", argv[1]);
    return 1;
  }
  constexpr int kRateHz = 44100;
  const double seconds = std::atof(argv[3]);
  // The tempo once the first row has played (its commands set speed and tempo).
  double firstBpm = 0.0;
  bool changes = false;
  std::vector<std::int16_t> samples;
  std::vector<std::int16_t> block(2 * 1024);
  while (samples.size() < static_cast<std::size_t>(seconds * kRateHz) * 2) {
    const std::size_t got = openmpt_module_read_interleaved_stereo(module, kRateHz, 1024, block.data());
    if (got == 0) break;
    samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * got));
    const double bpm = openmpt_module_get_current_estimated_bpm(module);
    if (firstBpm == 0.0) firstBpm = bpm;
    if (std::abs(bpm - firstBpm) > 0.04 * firstBpm) changes = true;
  }
  openmpt_module_destroy(module);
  if (!test_support::writeWav16(argv[2], kRateHz, 2, samples)) return 1;
  std::printf("%s %.2f%s\n", argv[2], firstBpm, changes ? " changes" : "");
  return 0;
}
