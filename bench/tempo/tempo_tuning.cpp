// The choice's tuning weighed on tempograms scanned once (the tool's own scan and estimator):
// each tuning on a grid picks a tempo from the same tempograms, and Acc1 / Acc2 are printed per
// set, the grid sorted by the sets it is tuned on (--tune-on), so that the others show how the
// tuning holds on music it was not chosen on.
// Sets: the tests' generator (--seed N, "own-generator"), the bench's other generator
// ("foreign-generator"), and --list FILE ("PATH BPM SET" per line, as real_music.sh makes).
// --cache FILE keeps the tempograms between runs (scanning is most of the time); --generated 0
// leaves both generators out; --tune-on SET,SET (default own-generator); --top N rows;
// --dump 1 prints every track's answer and its autocorrelation at multiples of its beat.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/tempo_scan.h"
#include "beat/analysis_source.h"
#include "bench/tempo/foreign_tracks.h"
#include "tempo/tempo_estimator.h"
#include "tests/support/click_track.h"
#include "tests/support/generated_tracks.h"

namespace {

struct Track {
  std::string set;
  double bpm = 0.0;
  std::vector<double> tempogram;
};

Track scanFile(const std::filesystem::path& path, const std::string& set, double bpm, double& frameSeconds) {
  tempo::TempoEstimator estimator(beat::kSpectrumValues);
  analysis::TempoScanOptions options;
  options.cores = 6;
  options.onSpectrum = [&](const float* spectrum, std::chrono::nanoseconds time) {
    estimator.push(spectrum, std::chrono::duration<double>(time).count());
  };
  options.spectrumStride = tempo::TempoEstimator::passesPerSpectrum(options.passPeriod.count());
  analysis::scanTempo(path, options, [](const analysis::TempoRow&) {});
  frameSeconds = estimator.tempogram().frameSeconds();
  return {set, bpm, estimator.tempogram().wholeFile()};
}

bool save(const std::string& file, const std::vector<Track>& tracks, double frameSeconds) {
  std::ofstream out(file);
  out.precision(17);
  out << frameSeconds << "\n";
  for (const Track& track : tracks) {
    out << track.set << " " << track.bpm << " " << track.tempogram.size();
    for (const double value : track.tempogram) out << " " << value;
    out << "\n";
  }
  return static_cast<bool>(out);
}

bool load(const std::string& file, std::vector<Track>& tracks, double& frameSeconds) {
  std::ifstream in(file);
  if (!(in >> frameSeconds)) return false;
  Track track;
  std::size_t size = 0;
  while (in >> track.set >> track.bpm >> size) {
    track.tempogram.assign(size, 0.0);
    for (double& value : track.tempogram) in >> value;
    tracks.push_back(track);
  }
  return !tracks.empty();
}

bool near(double bpm, double truth, double ratio) {
  return std::abs(bpm - ratio * truth) <= 0.04 * ratio * truth;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t seed = 2024;
  int perKind = 12;
  std::string listFile;
  std::string cacheFile;
  std::string tuneOn = "own-generator";
  bool dump = false;
  bool generated = true;
  std::size_t top = 25;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--seed") seed = static_cast<std::uint32_t>(std::atol(argv[i + 1]));
    else if (arg == "--per-kind") perKind = std::atoi(argv[i + 1]);
    else if (arg == "--list") listFile = argv[i + 1];
    else if (arg == "--cache") cacheFile = argv[i + 1];
    else if (arg == "--tune-on") tuneOn = argv[i + 1];
    else if (arg == "--dump") dump = std::string(argv[i + 1]) == "1";
    else if (arg == "--generated") generated = std::string(argv[i + 1]) == "1";
    else if (arg == "--top") top = static_cast<std::size_t>(std::atol(argv[i + 1]));
  }
  std::vector<Track> tracks;
  double frameSeconds = 0.0;
  if (cacheFile.empty() || !load(cacheFile, tracks, frameSeconds)) {
    const auto scratch = std::filesystem::temp_directory_path() / "ringbeat-tempo-tuning.wav";
    auto scanSamples = [&](const std::vector<float>& samples, const std::string& set, double bpm) {
      if (!test_support::writeWav16(scratch, 44100, 1, test_support::toPcm16(samples))) return false;
      tracks.push_back(scanFile(scratch, set, bpm, frameSeconds));
      return true;
    };
    for (const auto& spec : test_support::generatedSet(generated ? perKind : 0, 30.0, seed)) {
      if (!scanSamples(test_support::renderTrack(spec, 44100), "own-generator", spec.bpm)) return 1;
    }
    for (const auto& spec : bench::foreign::trackSet(generated ? perKind : 0, 30.0)) {
      if (!scanSamples(bench::foreign::render(spec, 44100), "foreign-generator", spec.bpm)) return 1;
    }
    std::filesystem::remove(scratch);
    if (!listFile.empty()) {
      std::ifstream list(listFile);
      for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::string path, set = "real";
        double bpm = 0.0;
        if (!(fields >> path >> bpm) || !(bpm > 0.0)) continue;
        fields >> set;
        if (set == "changes") continue;
        tracks.push_back(scanFile(path, set, bpm, frameSeconds));
      }
    }
    if (!cacheFile.empty() && !save(cacheFile, tracks, frameSeconds)) return 1;
  }
  std::vector<std::string> sets;
  for (const Track& track : tracks) {
    if (std::find(sets.begin(), sets.end(), track.set) == sets.end()) sets.push_back(track.set);
  }

  struct Result {
    tempo::TempoChoiceTuning tuning;
    std::map<std::string, std::pair<int, int>> acc;  // set: Acc1, Acc2 counts
    double tunedScore = 0.0;
  };
  std::map<std::string, int> counts;
  for (const Track& track : tracks) ++counts[track.set];
  auto weigh = [&](const tempo::TempoChoiceTuning& tuning) {
    Result result;
    result.tuning = tuning;
    const tempo::TempoChoice choice(frameSeconds, tuning);
    for (const Track& track : tracks) {
      const double bpm = choice.choose(track.tempogram);
      auto& [acc1, acc2] = result.acc[track.set];
      bool related = false;
      for (const double ratio : {1.0, 2.0, 3.0, 0.5, 1.0 / 3.0}) related = related || near(bpm, track.bpm, ratio);
      acc1 += near(bpm, track.bpm, 1.0);
      acc2 += related;
    }
    // The sets tuned on count by their worst Acc1, then their Acc2.
    double worst = 1.0;
    double acc2Sum = 0.0;
    for (const auto& [set, acc] : result.acc) {
      if (("," + tuneOn + ",").find("," + set + ",") == std::string::npos) continue;
      worst = std::min(worst, static_cast<double>(acc.first) / counts[set]);
      acc2Sum += static_cast<double>(acc.second) / counts[set];
    }
    result.tunedScore = worst + 0.01 * acc2Sum;
    return result;
  };
  auto print = [&](const Result& result) {
    const tempo::TempoChoiceTuning& t = result.tuning;
    std::printf("%6.0f %5.1f %5.2f %5.2f |", t.priorCentreBpm, t.priorOctaves, t.halfBarWeight, t.barWeight);
    for (const std::string& set : sets) {
      const auto& [acc1, acc2] = result.acc.at(set);
      std::printf(" %5.1f %5.1f |", 100.0 * acc1 / counts[set], 100.0 * acc2 / counts[set]);
    }
    std::printf("\n");
  };
  if (dump) {
    // Per track: the tool's answer, then the normalised autocorrelation at multiples of the
    // true beat period (its peak within 2 %).
    const double ratios[] = {0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 1.0, 1.5, 2.0, 3.0, 4.0, 8.0};
    const tempo::TempoChoice choice(frameSeconds);
    for (const Track& track : tracks) {
      const std::vector<double>& ac = track.tempogram;
      std::printf("%s %.1f %.1f |", track.set.c_str(), track.bpm, choice.choose(ac));
      for (const double ratio : ratios) {
        const double lag = 60.0 / (track.bpm * frameSeconds) * ratio;
        double value = 0.0;
        for (double l = lag * 0.98; l <= lag * 1.02; l += 0.25) {
          const auto k = static_cast<std::size_t>(l);
          const double f = l - static_cast<double>(k);
          if (k + 1 < ac.size()) value = std::max(value, ((1.0 - f) * ac[k] + f * ac[k + 1]) / ac[0]);
        }
        std::printf(" %6.3f", value);
      }
      std::printf("\n");
    }
    return 0;
  }
  std::printf("centre   oct  half   bar |");
  for (const std::string& set : sets) std::printf(" %-11.11s |", set.c_str());
  std::printf("  (Acc1 Acc2 per set; tuned on %s)\n", tuneOn.c_str());
  std::printf("the tool's tuning:\n");
  print(weigh({}));

  std::vector<Result> results;
  for (double centre : {90.0, 100.0, 110.0, 120.0, 130.0, 140.0, 150.0}) {
    for (double octaves : {0.6, 0.8, 1.0, 1.4, 2.0}) {
      for (double halfBar : {0.0, 0.25, 0.5, 1.0}) {
        for (double bar : {0.0, 0.25, 0.5, 1.0}) {
          tempo::TempoChoiceTuning tuning;
          tuning.priorCentreBpm = centre;
          tuning.priorOctaves = octaves;
          tuning.halfBarWeight = halfBar;
          tuning.barWeight = bar;
          results.push_back(weigh(tuning));
        }
      }
    }
  }
  std::stable_sort(results.begin(), results.end(),
                   [](const Result& a, const Result& b) { return a.tunedScore > b.tunedScore; });
  bool tunedHere = false;
  for (const std::string& set : sets) tunedHere = tunedHere || ("," + tuneOn + ",").find("," + set + ",") != std::string::npos;
  if (!tunedHere) std::printf("none of the sets to tune on (%s) is here: the grid is not sorted\n", tuneOn.c_str());
  std::printf("best on %s of %zu tunings:\n", tuneOn.c_str(), results.size());
  for (std::size_t r = 0; r < std::min<std::size_t>(results.size(), top); ++r) print(results[r]);
  return 0;
}
