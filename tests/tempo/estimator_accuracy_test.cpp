// The estimator behind ringbeat-tempo's scan, on generated music of known tempo: the whole
// file's tempo on a subset of the accuracy benchmark's set, the local tempo across a change,
// and silence.

#include "tempo/tempo_estimator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "beat/analysis_source.h"
#include "analysis/tempo_scan.h"
#include "tests/support/click_track.h"
#include "tests/support/temp_file.h"
#include "tests/support/generated_tracks.h"

namespace {

constexpr int kRateHz = 44100;

struct Scan {
  std::vector<double> rowBpm;  // one per 100 ms row
  double finalBpm = -1.0;
};

// Scans samples as the tool does (spectra computed ahead on two threads, the 3.3 ms pass).
Scan scanSamples(const std::vector<float>& samples, const std::string& name) {
  const auto path = test_support::tempFile(name);
  EXPECT_TRUE(test_support::writeWav16(path, kRateHz, 1, test_support::toPcm16(samples)));
  tempo::TempoEstimator estimator(beat::kSpectrumValues);
  analysis::TempoScanOptions options;
  options.spectrumJobs = 2;
  options.onSpectrum = [&estimator](const float* spectrum, std::chrono::nanoseconds time) {
    estimator.push(spectrum, std::chrono::duration<double>(time).count());
  };
  Scan scan;
  const analysis::TempoScanResult result = analysis::scanTempo(
      path, options, [&](const analysis::TempoRow&) { scan.rowBpm.push_back(estimator.localBpm()); });
  EXPECT_EQ(result.errorCode, 0);
  scan.finalBpm = estimator.wholeFileBpm();
  std::filesystem::remove(path);
  return scan;
}

bool within(double bpm, double truth, double ratio) {
  return std::abs(bpm - ratio * truth) <= 0.04 * ratio * truth;
}

// Three tracks of every kind, 20 s each, one of them at 60-90 BPM. Every one must read at its
// tempo or a multiple the metric counts (x2, x3, x1/2, x1/3), and nearly all at the tempo
// itself; the benchmark's full table holds the figures.
TEST(TempoEstimator, GeneratedTracksReadAtTheirTempo) {
  int exact = 0;
  const std::vector<test_support::TrackSpec> set = test_support::generatedSet(3, 30.0, 99);
  for (const test_support::TrackSpec& spec : set) {
    const Scan scan = scanSamples(test_support::renderTrack(spec, kRateHz), "estimator.wav");
    const std::string what = std::string(test_support::kindName(spec.kind)) + " at " +
                             std::to_string(spec.bpm) + " read " + std::to_string(scan.finalBpm);
    bool related = false;
    for (const double ratio : {1.0, 2.0, 3.0, 0.5, 1.0 / 3.0}) related |= within(scan.finalBpm, spec.bpm, ratio);
    EXPECT_TRUE(related) << what;
    if (within(scan.finalBpm, spec.bpm, 1.0)) {
      ++exact;
    } else {
      std::printf("not at its tempo: %s\n", what.c_str());
    }
  }
  EXPECT_GE(exact, 20) << "of " << set.size();
  std::printf("at their tempo: %d of %zu\n", exact, set.size());
}

// 20 s of rock at 100 BPM, then 20 s at 150: the rows give nothing for the first seconds, then
// the local tempo of each half; the whole file reads at one of the two.
TEST(TempoEstimator, RowsFollowTheLocalTempo) {
  std::vector<float> samples = test_support::renderTrack({test_support::TrackKind::kRock, 100.0, 5, 20.0}, kRateHz);
  const std::vector<float> faster =
      test_support::renderTrack({test_support::TrackKind::kRock, 150.0, 6, 20.0}, kRateHz);
  samples.insert(samples.end(), faster.begin(), faster.end());
  const Scan scan = scanSamples(samples, "estimator-change.wav");
  ASSERT_EQ(scan.rowBpm.size(), 400u);
  // Row k is at (k + 1) x 100 ms.
  for (int k = 0; k < 50; ++k) EXPECT_EQ(scan.rowBpm[k], 0.0) << "row " << k;
  for (const int k : {149, 189}) EXPECT_TRUE(within(scan.rowBpm[k], 100.0, 1.0)) << scan.rowBpm[k];
  for (const int k : {349, 399}) EXPECT_TRUE(within(scan.rowBpm[k], 150.0, 1.0)) << scan.rowBpm[k];
  EXPECT_TRUE(within(scan.finalBpm, 100.0, 1.0) || within(scan.finalBpm, 150.0, 1.0)) << scan.finalBpm;
}

TEST(TempoEstimator, SilenceHasNoTempo) {
  const Scan scan = scanSamples(std::vector<float>(10 * kRateHz, 0.0f), "estimator-silence.wav");
  EXPECT_EQ(scan.finalBpm, 0.0);
  ASSERT_FALSE(scan.rowBpm.empty());
  EXPECT_EQ(scan.rowBpm.back(), 0.0);
}

}  // namespace
