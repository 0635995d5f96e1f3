// Spectra computed ahead on a pool against the engine's reads on the manual clock, pass by
// pass: the same positions and the same spectra, bit for bit (with a stride, on the passes it
// keeps).

#include "analysis/spectra_ahead.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "audio/engine.h"
#include "analysis/engine_analysis_source.h"
#include "analysis/tempo_scan.h"
#include "tests/support/click_track.h"
#include "tests/support/temp_file.h"

namespace analysis {
namespace {

using namespace std::chrono_literals;
using analysis::scanTempo;
using analysis::TempoRow;
using analysis::TempoScanOptions;
using analysis::TempoScanResult;

struct AheadCase {
  const char* name;
  int rateHz;
  int channels;
  double seconds;
  std::chrono::nanoseconds passPeriod;
  int cores;  // SpectraAhead's threads: 1, none; 2, a decoder; n, a decoder and n - 2 spectra
  std::uint64_t stride = 1;  // spectra of passes 1, 1 + stride, ... only
  audio::SpectrumPrecision precision = audio::SpectrumPrecision::kDouble;
};
void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name; }

// Channel c clicks at its own tempo over its own noise floor, so the mono mix of differing
// channels is what the spectra see.
std::filesystem::path writeTrack(const AheadCase& c) {
  std::vector<std::vector<std::int16_t>> channels;
  for (int ch = 0; ch < c.channels; ++ch) {
    channels.push_back(test_support::clickTrack(100 + 17 * ch, c.seconds, c.rateHz, 40 + 300 * ch));
  }
  std::vector<std::int16_t> interleaved;
  for (std::size_t i = 0; i < channels[0].size(); ++i) {
    for (const auto& channel : channels) interleaved.push_back(channel[i]);
  }
  const auto path = test_support::tempFile(std::string("ahead-") + c.name + ".wav");
  EXPECT_TRUE(test_support::writeWav16(path, c.rateHz, c.channels, interleaved));
  return path;
}

class SpectraAheadVsEngine : public ::testing::TestWithParam<AheadCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(audioEngine.init(audio::kSilentDevice, 44100, 0)); }
  audio::Engine audioEngine{audio::Clock::kManual};
};

TEST_P(SpectraAheadVsEngine, SamePositionsAndSpectraEveryPass) {
  const AheadCase& c = GetParam();
  const auto path = writeTrack(c);
  const audio::Handle stream = audioEngine.streamCreateFile(path, 0, 0, audio::kStreamDefault);
  ASSERT_NE(stream, 0u) << audio::errorText(audioEngine.errorGetCode());
  ASSERT_TRUE(audioEngine.channelPlay(stream, false));
  EngineAnalysisSource engine(audioEngine, stream, c.precision);
  std::unique_ptr<SpectraAhead> ahead;
  ASSERT_EQ(SpectraAhead::open(path, c.passPeriod, c.cores, &ahead, c.stride, c.precision), audio::kOk);

  const std::uint64_t lengthFrames = engine.lengthFrames();
  ASSERT_EQ(ahead->lengthFrames(), lengthFrames);
  ASSERT_EQ(ahead->rateHz(), engine.rateHz());
  ASSERT_EQ(ahead->positionFrames(), engine.positionFrames());
  beat::SpectrumFrame fromEngine{}, fromPool{};
  std::uint64_t passes = 0;
  while (engine.positionFrames() < lengthFrames) {
    audioEngine.advanceClock(c.passPeriod);
    ahead->advance();
    ++passes;
    ASSERT_TRUE(engine.readSpectrum(&fromEngine));
    const std::uint64_t position = fromEngine.positionFrames;
    ASSERT_EQ(ahead->positionFrames(), engine.positionFrames()) << "pass " << passes;
    if ((passes - 1) % c.stride != 0) continue;
    ASSERT_TRUE(ahead->readSpectrum(&fromPool));
    ASSERT_EQ(fromPool.positionFrames, position) << "pass " << passes;
    ASSERT_EQ(std::memcmp(fromPool.magnitudes.data(), fromEngine.magnitudes.data(),
                          sizeof fromPool.magnitudes),
              0)
        << "pass " << passes << " at frame " << position;
  }
  EXPECT_EQ(ahead->pass(), passes);
  // Past the end both stay at the length.
  audioEngine.advanceClock(c.passPeriod);
  ahead->advance();
  EXPECT_EQ(ahead->positionFrames(), engine.positionFrames());
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, SpectraAheadVsEngine,
    ::testing::Values(
        AheadCase{"Mono44kOneCore", 44100, 1, 5.0, analysis::kOfflinePassPeriod, 1},
        AheadCase{"Stereo48kThreeSpectrumThreads", 48000, 2, 4.0, analysis::kOfflinePassPeriod, 5},
        AheadCase{"ThreeChannels22kShortPass", 22050, 3, 2.0, 700us, 2},
        // Passes far apart: one pass per job, windows that do not overlap.
        AheadCase{"Stereo44kLongPass", 44100, 2, 6.0, 250ms, 4},
        // Shorter than half a window: every window runs past both ends of the file.
        AheadCase{"ShorterThanAWindow", 44100, 2, 0.03, analysis::kOfflinePassPeriod, 4},
        AheadCase{"ShorterThanAWindowOneCore", 44100, 2, 0.03, analysis::kOfflinePassPeriod, 1},
        // Longer than the frames the decoder keeps: it waits for the detector, and the
        // windows wrap around the kept frames.
        AheadCase{"LongerThanTheKeptFrames", 44100, 1, 70.0, 10ms, 6},
        // The same with the detector's thread decoding (it fills the kept frames and goes on
        // only as it moves), and with a decoding thread but no pool.
        AheadCase{"LongerThanTheKeptFramesOneCore", 44100, 1, 70.0, 10ms, 1},
        AheadCase{"LongerThanTheKeptFramesTwoCores", 44100, 1, 70.0, 10ms, 2},
        // Every third pass, as the tempo estimator reads them, and every second with jobs of
        // an odd number of passes.
        AheadCase{"EveryThirdPass", 44100, 2, 5.0, analysis::kOfflinePassPeriod, 5, 3},
        AheadCase{"EveryThirdPassSinglePrecision", 44100, 2, 5.0, analysis::kOfflinePassPeriod, 1, 3,
                  audio::SpectrumPrecision::kSingle},
        AheadCase{"EverySecondLongPass", 44100, 1, 6.0, 250ms, 2, 2}),
    [](const ::testing::TestParamInfo<AheadCase>& info) { return info.param.name; });

TEST(SpectraAhead, FilesThatCannotBeOpenedGiveTheEnginesCodes) {
  const auto text = test_support::tempFile("ahead-text.wav");
  std::ofstream(text) << "not audio at all\n";
  std::unique_ptr<SpectraAhead> ahead;
  EXPECT_EQ(SpectraAhead::open(test_support::tempFile("ahead-missing.wav"),
                               analysis::kOfflinePassPeriod, 2, &ahead),
            audio::kErrorFileOpen);
  EXPECT_EQ(SpectraAhead::open(text, analysis::kOfflinePassPeriod, 2, &ahead),
            audio::kErrorFileFormat);
  EXPECT_EQ(ahead, nullptr);
  std::filesystem::remove(text);
}

// The whole scan, both ways, on a file with tempo changes: the same rows and passes.
TEST(SpectraAhead, ScanGivesTheEnginesRows) {
  std::vector<std::int16_t> samples = test_support::clickTrack(90, 6.0, 44100, 200);
  const std::vector<std::int16_t> faster = test_support::clickTrack(140, 6.0, 44100, 200);
  samples.insert(samples.end(), faster.begin(), faster.end());
  const auto path = test_support::tempFile("ahead-scan.wav");
  ASSERT_TRUE(test_support::writeWav16(path, 44100, 1, samples));
  auto scan = [&path](int cores, std::chrono::nanoseconds passPeriod, TempoScanResult* result) {
    TempoScanOptions options;
    options.passPeriod = passPeriod;
    options.cores = cores;
    std::vector<unsigned> bpms;
    *result = scanTempo(path, options, [&bpms](const TempoRow& row) { bpms.push_back(row.bpm); });
    return bpms;
  };
  for (const std::chrono::nanoseconds passPeriod :
       {analysis::kOfflinePassPeriod, 1000000ns, 20000000ns}) {
    TempoScanResult onEngine, onPool;
    const std::vector<unsigned> expected = scan(0, passPeriod, &onEngine);
    ASSERT_EQ(onEngine.errorCode, audio::kOk);
    // Everything on the caller; a decoding thread; that and a pool of two.
    for (const int cores : {1, 2, 4}) {
      EXPECT_EQ(scan(cores, passPeriod, &onPool), expected) << cores << " cores";
      EXPECT_EQ(onPool.errorCode, audio::kOk);
      EXPECT_EQ(onPool.passes, onEngine.passes);
      EXPECT_EQ(onPool.finalBpm, onEngine.finalBpm);
      EXPECT_EQ(onPool.audioTime, onEngine.audioTime);
    }
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace analysis
