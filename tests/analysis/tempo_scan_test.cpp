// The offline scan over generated files on the engine's manual clock.

#include "analysis/tempo_scan.h"

#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine.h"
#include "tests/support/click_track.h"
#include "tests/support/temp_file.h"

namespace beat {
namespace {

using namespace std::chrono_literals;
using analysis::scanTempo;
using analysis::TempoRow;
using analysis::TempoScanOptions;
using analysis::TempoScanResult;

class TempoScan : public ::testing::Test {
 protected:
  static std::filesystem::path clickFile(const std::string& name, double bpm, double seconds,
                                         int rateHz, int channels) {
    const auto mono = test_support::clickTrack(bpm, seconds, rateHz);
    std::vector<std::int16_t> interleaved;
    for (const std::int16_t sample : mono) interleaved.insert(interleaved.end(), channels, sample);
    const auto path = test_support::tempFile(name);
    EXPECT_TRUE(test_support::writeWav16(path, rateHz, channels, interleaved));
    return path;
  }

  static std::vector<TempoRow> scan(const std::filesystem::path& path,
                                    TempoScanOptions options, TempoScanResult* result) {
    std::vector<TempoRow> rows;
    *result = scanTempo(path, options, [&rows](const TempoRow& row) { rows.push_back(row); });
    return rows;
  }
};

struct FileCase {
  const char* name;
  int rateHz;
  int channels;
  double seconds;
  double bpm;
  std::chrono::nanoseconds passPeriod;
  std::size_t rows;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class TempoScanFiles : public TempoScan, public ::testing::WithParamInterface<FileCase> {};

TEST_P(TempoScanFiles, RowEvery100MsAndTheClicksTempo) {
  const FileCase& c = GetParam();
  const auto path = clickFile(std::string("scan-") + c.name + ".wav", c.bpm, c.seconds,
                              c.rateHz, c.channels);
  TempoScanOptions options;
  options.passPeriod = c.passPeriod;
  TempoScanResult result;
  const std::vector<TempoRow> rows = scan(path, options, &result);
  ASSERT_EQ(result.errorCode, audio::kOk) << audio::errorText(result.errorCode);
  ASSERT_EQ(rows.size(), c.rows);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].audioTime, (k + 1) * 100ms) << "row " << k;
  }
  // The scan ends on the first pass that finds the position at the length.
  EXPECT_GE(result.audioTime.count(), static_cast<std::int64_t>(c.seconds * 1e9));
  EXPECT_LT(result.audioTime - c.passPeriod, std::chrono::nanoseconds(
                                                 static_cast<std::int64_t>(c.seconds * 1e9)));
  EXPECT_NEAR(result.finalBpm, c.bpm, 1.0);
  if (!rows.empty()) {
    EXPECT_NEAR(rows.back().bpm, c.bpm, 1.0);
  }

  // Same file, same pass period: the same tempi.
  TempoScanResult again;
  const std::vector<TempoRow> rowsAgain = scan(path, options, &again);
  ASSERT_EQ(rowsAgain.size(), rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rowsAgain[k].bpm, rows[k].bpm);
  EXPECT_EQ(again.finalBpm, result.finalBpm);
  EXPECT_EQ(again.passes, result.passes);
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TempoScanFiles,
    ::testing::Values(
        FileCase{"Mono44k120", 44100, 1, 6.0, 120, analysis::kOfflinePassPeriod, 60},
        FileCase{"Stereo48k150", 48000, 2, 6.05, 150, analysis::kOfflinePassPeriod, 60},
        FileCase{"Mono22k90LongerPass", 22050, 1, 8.0, 90, 5ms, 80}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

TEST_F(TempoScan, ShorterThanOneRow) {
  const auto path = clickFile("scan-short.wav", 120, 0.05, 44100, 1);
  TempoScanResult result;
  EXPECT_TRUE(scan(path, {}, &result).empty());
  EXPECT_EQ(result.errorCode, audio::kOk);
  EXPECT_EQ(result.finalBpm, 0u);
  std::filesystem::remove(path);
}

TEST_F(TempoScan, FilesThatCannotBePlayed) {
  const auto text = test_support::tempFile("scan-text.wav");
  std::ofstream(text) << "not audio at all\n";
  struct Case {
    std::filesystem::path path;
    int errorCode;
  };
  for (const Case& c : {Case{test_support::tempFile("scan-missing.wav"), audio::kErrorFileOpen},
                        Case{text, audio::kErrorFileFormat}}) {
    TempoScanResult result;
    EXPECT_TRUE(scan(c.path, {}, &result).empty()) << c.path;
    EXPECT_EQ(result.errorCode, c.errorCode) << c.path;
    EXPECT_EQ(result.passes, 0u) << c.path;
  }
  std::filesystem::remove(text);
}

// Scans in one process at once, each on an engine (or a pool) of its own, give each the rows
// of its run alone: nothing of one scan reaches another.
TEST_F(TempoScan, ScansSideBySideEachGiveTheirRunAlone) {
  const auto slow = clickFile("side-slow.wav", 96.0, 6.0, 44100, 2);
  const auto fast = clickFile("side-fast.wav", 150.0, 5.0, 48000, 1);
  struct Job {
    std::filesystem::path path;
    int cores;
  };
  const Job jobs[] = {{slow, 0}, {fast, 0}, {slow, 4}, {fast, 1}};
  std::vector<std::vector<TempoRow>> alone;
  std::vector<TempoScanResult> aloneResults;
  for (const Job& job : jobs) {
    TempoScanOptions options;
    options.cores = job.cores;
    TempoScanResult result;
    alone.push_back(scan(job.path, options, &result));
    ASSERT_EQ(result.errorCode, audio::kOk);
    ASSERT_FALSE(alone.back().empty());
    aloneResults.push_back(result);
  }
  std::vector<std::vector<TempoRow>> together(std::size(jobs));
  std::vector<TempoScanResult> togetherResults(std::size(jobs));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < std::size(jobs); ++i) {
    threads.emplace_back([&, i] {
      TempoScanOptions options;
      options.cores = jobs[i].cores;
      together[i] = scan(jobs[i].path, options, &togetherResults[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < std::size(jobs); ++i) {
    EXPECT_EQ(togetherResults[i].errorCode, audio::kOk) << "scan " << i;
    EXPECT_EQ(togetherResults[i].passes, aloneResults[i].passes) << "scan " << i;
    EXPECT_EQ(togetherResults[i].finalBpm, aloneResults[i].finalBpm) << "scan " << i;
    ASSERT_EQ(together[i].size(), alone[i].size()) << "scan " << i;
    for (std::size_t k = 0; k < alone[i].size(); ++k) {
      ASSERT_EQ(together[i][k].audioTime, alone[i][k].audioTime) << "scan " << i << " row " << k;
      ASSERT_EQ(together[i][k].bpm, alone[i][k].bpm) << "scan " << i << " row " << k;
    }
  }
  std::filesystem::remove(slow);
  std::filesystem::remove(fast);
}

}  // namespace
}  // namespace beat
