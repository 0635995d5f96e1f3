// The onset stage's input, kept for experiments in other languages: for each file of a list
// ("PATH BPM SET" per line, as real_music.sh makes), the tool's own scan at the estimator's
// stride, and per read spectrum its time and the mean magnitude of each of the onset stage's
// bands. Written as OUT/N.bin (little-endian: six doubles — spectra, bands, reference BPM, the
// tempogram's choice, the confidence, the estimator's answer — then the times as doubles, the band
// means as floats, one spectrum after another) and OUT/N.txt (the list's line), N from 0.
// bench/tempo/octave_levers.py reads them.
// Usage: ringbeat_tempo_bands LIST OUT_DIR

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/tempo_scan.h"
#include "beat/analysis_source.h"
#include "tempo/tempo_estimator.h"

namespace {

// The onset stage's bands (tempo/onset_strength.cpp) at 2048 values: a sixth of an octave from
// bin 3 to bin 1500, a band never narrower than one bin.
std::vector<int> bandStarts() {
  std::vector<int> starts{3};
  for (double edge = 3.0 * std::exp2(1.0 / 6.0); edge <= 1500.0; edge *= std::exp2(1.0 / 6.0)) {
    const int next = static_cast<int>(std::lround(edge));
    if (next > starts.back()) starts.push_back(next);
  }
  return starts;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LIST OUT_DIR\n", argv[0]);
    return 2;
  }
  static_assert(beat::kSpectrumValues == 2048, "the bands are laid out for 2048 values");
  const std::vector<int> starts = bandStarts();
  const std::size_t bands = starts.size() - 1;
  std::ifstream list(argv[1]);
  const std::string out = argv[2];
  int index = 0;
  for (std::string line; std::getline(list, line);) {
    std::istringstream fields(line);
    std::string path;
    double bpm = 0.0;
    if (!(fields >> path >> bpm)) continue;
    tempo::TempoEstimator estimator(beat::kSpectrumValues);
    std::vector<double> times;
    std::vector<float> means;
    analysis::TempoScanOptions options;
    options.cores = 3;
    options.spectrumStride = tempo::TempoEstimator::passesPerSpectrum(options.passPeriod.count());
    options.onSpectrum = [&](const float* spectrum, std::chrono::nanoseconds time) {
      const double seconds = std::chrono::duration<double>(time).count();
      estimator.push(spectrum, seconds);
      times.push_back(seconds);
      for (std::size_t b = 0; b < bands; ++b) {
        float sum = 0.0f;
        for (int k = starts[b]; k < starts[b + 1]; ++k) sum += spectrum[k];
        means.push_back(sum / static_cast<float>(starts[b + 1] - starts[b]));
      }
    };
    const analysis::TempoScanResult result = analysis::scanTempo(path, options, [](const analysis::TempoRow&) {});
    if (result.errorCode != 0) {
      std::fprintf(stderr, "%s: not scanned whole (error %d)\n", path.c_str(), result.errorCode);
      return 1;
    }
    const std::string stem = out + "/" + std::to_string(index++);
    std::ofstream data(stem + ".bin", std::ios::binary);
    const double head[6] = {static_cast<double>(times.size()), static_cast<double>(bands), bpm,
                            estimator.tempogramBpm(), estimator.confidence(), estimator.wholeFileBpm()};
    data.write(reinterpret_cast<const char*>(head), sizeof head);
    data.write(reinterpret_cast<const char*>(times.data()), static_cast<std::streamsize>(times.size() * sizeof(double)));
    data.write(reinterpret_cast<const char*>(means.data()), static_cast<std::streamsize>(means.size() * sizeof(float)));
    std::ofstream(stem + ".txt") << line << "\n";
    if (!data) return 1;
  }
  return 0;
}
