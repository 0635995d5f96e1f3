// The choice's tuning weighed on the generated set: every track is scanned once (the tool's
// own scan and estimator), then each tuning on a grid picks a tempo from the same tempograms.
// Prints Acc1 and Acc2 per tuning, best first. A second seed (--seed) gives a set the tuning
// was not chosen on; --list FILE ("PATH BPM" per line, as accuracy_table.sh makes) weighs it
// on those files instead.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "beat/analysis_source.h"
#include "analysis/tempo_scan.h"
#include "tempo/tempo_estimator.h"
#include "tests/support/click_track.h"
#include "tests/support/generated_tracks.h"

int main(int argc, char** argv) {
  std::uint32_t seed = 2024;
  int perKind = 12;
  std::string listFile;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--seed") seed = static_cast<std::uint32_t>(std::atol(argv[i + 1]));
    if (arg == "--per-kind") perKind = std::atoi(argv[i + 1]);
    if (arg == "--list") listFile = argv[i + 1];
  }
  struct Track {
    std::string path;  // empty: generated
    double bpm;
    test_support::TrackSpec spec;
  };
  std::vector<Track> set;
  if (listFile.empty()) {
    for (const auto& spec : test_support::generatedSet(perKind, 30.0, seed)) set.push_back({"", spec.bpm, spec});
  } else {
    std::ifstream list(listFile);
    for (std::string line; std::getline(list, line);) {
      std::istringstream fields(line);
      std::string path, more;
      double bpm = 0.0;
      if ((fields >> path >> bpm) && !(fields >> more)) set.push_back({path, bpm, {}});
    }
  }
  const auto generated = std::filesystem::temp_directory_path() / "ringbeat-tempo-tuning.wav";
  std::vector<std::vector<double>> tempograms;
  double frameSeconds = 0.0;
  for (const Track& track : set) {
    const std::filesystem::path path = track.path.empty() ? generated : std::filesystem::path(track.path);
    if (track.path.empty() &&
        !test_support::writeWav16(path, 44100, 1,
                                 test_support::toPcm16(test_support::renderTrack(track.spec, 44100)))) {
      return 1;
    }
    tempo::TempoEstimator estimator(beat::kSpectrumValues);
    analysis::TempoScanOptions options;
    options.spectrumJobs = 4;
    options.onSpectrum = [&](const float* spectrum, std::chrono::nanoseconds time) {
      estimator.push(spectrum, std::chrono::duration<double>(time).count());
    };
    analysis::scanTempo(path, options, [](const analysis::TempoRow&) {});
    tempograms.push_back(estimator.tempogram().wholeFile());
    frameSeconds = estimator.tempogram().frameSeconds();
  }
  std::filesystem::remove(generated);

  struct Result {
    tempo::TempoChoiceTuning tuning;
    int acc1 = 0;
    int acc2 = 0;
  };
  std::vector<Result> results;
  for (double centre : {90.0, 100.0, 110.0, 120.0, 130.0, 140.0, 150.0}) {
    for (double octaves : {0.6, 0.8, 1.0, 1.4, 2.0}) {
      for (double halfBar : {0.0, 0.25, 0.5, 1.0}) {
        for (double bar : {0.0, 0.25, 0.5, 1.0}) {
          Result result;
          result.tuning.priorCentreBpm = centre;
          result.tuning.priorOctaves = octaves;
          result.tuning.halfBarWeight = halfBar;
          result.tuning.barWeight = bar;
          for (std::size_t i = 0; i < set.size(); ++i) {
            const double bpm = tempo::chooseTempo(tempograms[i], frameSeconds, result.tuning);
            const double truth = set[i].bpm;
            bool within = false;
            for (const double ratio : {1.0, 2.0, 3.0, 0.5, 1.0 / 3.0}) {
              const bool near = std::abs(bpm - ratio * truth) <= 0.04 * ratio * truth;
              if (near && ratio == 1.0) ++result.acc1;
              within = within || near;
            }
            if (within) ++result.acc2;
          }
          results.push_back(result);
        }
      }
    }
  }
  {
    // The tuning the tool uses, whether or not it is on the grid.
    Result result;
    for (std::size_t i = 0; i < set.size(); ++i) {
      const double bpm = tempo::chooseTempo(tempograms[i], frameSeconds, result.tuning);
      for (const double ratio : {1.0, 2.0, 3.0, 0.5, 1.0 / 3.0}) {
        if (std::abs(bpm - ratio * set[i].bpm) <= 0.04 * ratio * set[i].bpm) {
          result.acc1 += ratio == 1.0;
          ++result.acc2;
          break;
        }
      }
    }
    std::printf("the tool's tuning: Acc1 %.1f%%, Acc2 %.1f%%\n", 100.0 * result.acc1 / set.size(),
                100.0 * result.acc2 / set.size());
  }
  std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) {
    return a.acc1 + a.acc2 > b.acc1 + b.acc2;
  });
  std::printf("centre octaves halfBar bar  Acc1%%  Acc2%%  (%zu tracks, seed %u)\n", set.size(), seed);
  for (std::size_t r = 0; r < std::min<std::size_t>(results.size(), 25); ++r) {
    const Result& result = results[r];
    std::printf("%6.0f %7.1f %7.2f %4.2f %6.1f %6.1f\n", result.tuning.priorCentreBpm,
                result.tuning.priorOctaves, result.tuning.halfBarWeight, result.tuning.barWeight,
                100.0 * result.acc1 / set.size(), 100.0 * result.acc2 / set.size());
  }
  return 0;
}
