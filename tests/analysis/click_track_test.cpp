// Generated click tracks played through the engine on its manual clock, analysed by the real
// detector inside the worker's passes: the published tempo settles on the clicks' tempo.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/analysis_session.h"
#include "audio/engine.h"
#include "analysis/engine_analysis_source.h"
#include "tests/support/click_track.h"
#include "tests/support/temp_file.h"

namespace analysis {
namespace {

using namespace std::chrono_literals;

constexpr int kRateHz = 44100;
constexpr double kTrackSeconds = 12.0;

struct ClickCase {
  int bpm;
  int floorPeak;  // noise between the clicks, 16-bit peak; 0 for silence
};

// Names the case in test listings.
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.bpm << " BPM, floor " << c.floorPeak; }

class ClickTrack : public ::testing::TestWithParam<ClickCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.init(audio::kSilentDevice, kRateHz, 0))
        << audio::errorText(engine.errorGetCode());
  }
  audio::Engine engine{audio::Clock::kManual};
};

using ClickTrackSeek = ClickTrack;

TEST_P(ClickTrack, TempoSettlesOnTheClicks) {
  const int bpm = GetParam().bpm;
  const auto path = test_support::tempFile("click-" + std::to_string(bpm) + "-" +
                                            std::to_string(GetParam().floorPeak) + ".wav");
  ASSERT_TRUE(test_support::writeWav16(
      path, kRateHz, 1,
      test_support::clickTrack(bpm, kTrackSeconds, kRateHz, GetParam().floorPeak)));
  const audio::Handle stream = engine.streamCreateFile(path, 0, 0, audio::kStreamDefault);
  ASSERT_NE(stream, 0u) << audio::errorText(engine.errorGetCode());
  ASSERT_TRUE(engine.channelPlay(stream, false)) << audio::errorText(engine.errorGetCode());

  analysis::EngineAnalysisSource source(engine, stream);
  AnalysisSession session(
      source, [this](std::chrono::nanoseconds) { engine.advanceClock(kOfflinePassPeriod); });

  const double passSeconds = std::chrono::duration<double>(kOfflinePassPeriod).count();
  int passes = 0;
  int passesOffAfterHalf = 0;
  const int halfPasses = static_cast<int>(kTrackSeconds / 2 / passSeconds);
  while (!session.trackEnded.load() && passes < 10 * halfPasses) {
    session.runPass();
    ++passes;
    if (passes > halfPasses && std::abs(session.currentBpm.load() - bpm) > 1) {
      ++passesOffAfterHalf;
    }
  }
  EXPECT_TRUE(session.trackEnded.load()) << "the track never ended";
  EXPECT_NEAR(passes, kTrackSeconds / passSeconds, 2);
  EXPECT_LE(std::abs(session.currentBpm.load() - bpm), 1)
      << "final tempo " << session.currentBpm.load();
  EXPECT_EQ(passesOffAfterHalf, 0) << "passes in the second half more than 1 BPM off";
  std::filesystem::remove(path);
}

// A seek into a part at another tempo: 2 s after it the tempo shown is that part's, not the
// old place's (the session restarts with the seek, as the player asks).
TEST_F(ClickTrackSeek, TempoTwoSecondsAfterASeekIsTheNewPlaces) {
  std::vector<std::int16_t> samples = test_support::clickTrack(90, 8.0, kRateHz, 0);
  const std::vector<std::int16_t> faster = test_support::clickTrack(150, 8.0, kRateHz, 0);
  samples.insert(samples.end(), faster.begin(), faster.end());
  const auto path = test_support::tempFile("click-90-then-150.wav");
  ASSERT_TRUE(test_support::writeWav16(path, kRateHz, 1, samples));
  const audio::Handle stream = engine.streamCreateFile(path, 0, 0, audio::kStreamDefault);
  ASSERT_NE(stream, 0u);
  ASSERT_TRUE(engine.channelPlay(stream, false));
  analysis::EngineAnalysisSource source(engine, stream);
  AnalysisSession session(
      source, [this](std::chrono::nanoseconds) { engine.advanceClock(kOfflinePassPeriod); });
  const double passSeconds = std::chrono::duration<double>(kOfflinePassPeriod).count();
  auto runFor = [&](double seconds) {
    for (int pass = 0; pass < static_cast<int>(seconds / passSeconds); ++pass) session.runPass();
  };
  runFor(6.0);
  ASSERT_NEAR(session.currentBpm.load(), 90, 1);

  ASSERT_TRUE(engine.channelSetPosition(stream, static_cast<std::uint64_t>(10 * kRateHz) * 2,
                                        audio::kPosByte));
  session.requestRestart();
  runFor(2.0);
  EXPECT_NEAR(session.currentBpm.load(), 150, 1) << "2 s after the seek";
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Tempi, ClickTrack,
    ::testing::Values(ClickCase{60, 0}, ClickCase{90, 0}, ClickCase{120, 0}, ClickCase{150, 0},
                      // A noise floor 45 dB below the clicks: no digital silence to beat on.
                      ClickCase{90, 130}, ClickCase{150, 130}),
    [](const ::testing::TestParamInfo<ClickCase>& info) {
      return std::to_string(info.param.bpm) + "Bpm" +
             (info.param.floorPeak > 0 ? "OverNoise" : "");
    });

}  // namespace
}  // namespace analysis
