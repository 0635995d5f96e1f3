// A session's set-up and passes, driven one by one on a direct source.

#include "analysis/analysis_session.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/direct_source.h"

namespace analysis {
namespace {

using test_support::DirectSource;
using namespace std::chrono_literals;

void noSleep(std::chrono::nanoseconds) {}

bool displayIsZero(const AnalysisSession& session) {
  for (const auto& value : session.displaySpectrum) {
    if (value.load() != 0.0f) return false;
  }
  return true;
}

TEST(AnalysisSession, PublishedValuesAreZeroUntilTheFirstPass) {
  DirectSource source;
  source.length = 1000;
  source.spectrum.fill(2.0f);
  AnalysisSession session(source, noSleep);
  session.tempoList.append(150);
  session.tempoList.append(150);
  EXPECT_EQ(session.currentBpm.load(), 0);
  EXPECT_TRUE(displayIsZero(session));
  EXPECT_FALSE(session.trackEnded.load());
  session.runPass();
  EXPECT_EQ(session.currentBpm.load(), 150) << "the tempo of the session's own list";
  EXPECT_EQ(session.displaySpectrum[0].load(), 2.0f);
}

// Tracks analysed in one process, side by side or one after the other, share no tempo, no
// band's beat state and no end: two sessions fed the same beats in lockstep each find every
// onset (with one set of band flags, the second would see each beat as already begun), and a
// session made after them starts from nothing.
TEST(AnalysisSession, SessionsShareNoState) {
  // One loud frame every 500 ms over a quiet floor, 10 ms a pass: a tempo of 120 once two
  // beats have come (the first loud frame has no quiet history to stand out against).
  struct Track {
    static DirectSource oneSecond() {
      DirectSource source;
      source.length = 44100;
      return source;
    }
    DirectSource source = oneSecond();  // read by the session's set-up
    AnalysisSession session{source, noSleep};
  };
  auto playInLockstep = [](std::vector<Track*> tracks, int passes) {
    for (int pass = 0; pass < passes; ++pass) {
      for (Track* track : tracks) {
        track->source.spectrum.fill(pass % 50 == 0 ? 50.0f : 0.001f);
        track->session.runPass();
        track->source.setTimeMs(10 * static_cast<std::uint64_t>(pass + 1));
      }
    }
  };
  Track first, second;
  playInLockstep({&first, &second}, 102);
  for (const Track* track : {&first, &second}) {
    EXPECT_EQ(track->session.currentBpm.load(), 120);
    EXPECT_EQ(track->session.detector().onsetTimesMs()[0].size(), 2u);
    EXPECT_TRUE(track->session.trackEnded.load());
  }

  Track later;
  playInLockstep({&later}, 1);
  EXPECT_EQ(later.session.currentBpm.load(), 0);
  EXPECT_EQ(later.session.tempoList.size(), 1u);
  EXPECT_FALSE(later.session.trackEnded.load());
}

// A seek restarts the analysis at the new place: the old place's beats, tempo and band state
// are gone at the next pass, and the tempo then comes from the new place's beats alone.
TEST(AnalysisSession, RestartForgetsTheOldPlace) {
  DirectSource source;
  source.length = 176400 * 10;
  AnalysisSession session(source, noSleep);
  auto beatsEvery = [&](int periodPasses, int passes, std::uint64_t fromMs) {
    for (int pass = 0; pass < passes; ++pass) {
      source.spectrum.fill(pass % periodPasses == 0 ? 50.0f : 0.001f);
      session.runPass();
      source.setTimeMs(fromMs + 10 * static_cast<std::uint64_t>(pass + 1));
    }
  };
  beatsEvery(50, 102, 0);  // 120 BPM
  ASSERT_EQ(session.currentBpm.load(), 120);

  source.setTimeMs(5000);
  session.requestRestart();
  source.silence();
  session.runPass();
  EXPECT_EQ(session.currentBpm.load(), 0);
  EXPECT_EQ(session.tempoList.size(), 1u);
  EXPECT_TRUE(session.detector().onsetTimesMs()[0].empty());

  beatsEvery(40, 82, 5010);  // 150 BPM from the new place on
  EXPECT_EQ(session.currentBpm.load(), 150) << "not a mix with the old place's 120";
}

TEST(AnalysisSession, PausedPassesReadAndPublishNothing) {
  DirectSource source;
  source.length = 176400;
  std::vector<std::chrono::nanoseconds> sleeps;
  AnalysisSession session(source, [&](std::chrono::nanoseconds pause) { sleeps.push_back(pause); });
  source.spectrum.fill(2.0f);
  session.runPass();
  const int reads = source.spectrumReads;
  session.setPaused(true);
  source.spectrum.fill(7.0f);
  session.runPass();
  EXPECT_EQ(source.spectrumReads, reads);
  EXPECT_EQ(session.displaySpectrum[0].load(), 2.0f) << "the picture's spectrum holds still";
  EXPECT_EQ(sleeps.back(), kPausedPassSleep);
  session.setPaused(false);
  session.runPass();
  EXPECT_GT(source.spectrumReads, reads);
  EXPECT_EQ(sleeps.back(), kPassSleep);
}

struct EndCase {
  const char* name;
  std::uint64_t lengthFrames;
  // [0] is read at set-up, [k] with pass k's spectrum; pass k tests [k - 1].
  std::vector<std::uint64_t> positions;
  std::vector<bool> requested;  // after each pass
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndTest, RequestFromTheFirstPassAtOrPastTheLength) {
  const EndCase& c = GetParam();
  ASSERT_EQ(c.positions.size(), c.requested.size());
  DirectSource source;
  source.length = c.lengthFrames;
  source.position = c.positions[0];
  AnalysisSession session(source, noSleep);
  for (std::size_t k = 1; k <= c.requested.size(); ++k) {
    session.trackEnded.store(false);
    source.position = k < c.positions.size() ? c.positions[k] : c.positions.back();
    session.runPass();
    EXPECT_EQ(session.trackEnded.load(), c.requested[k - 1]) << "pass " << k;
  }
}

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

INSTANTIATE_TEST_SUITE_P(
    Tracks, EndTest,
    ::testing::Values(
        EndCase{"ShortTrack", 1000, {0, 500, 999, 1000, 1000, 1000},
                {false, false, false, true, true, true}},
        EndCase{"EndedBeforeTheFirstPass", 1000, {1000, 1000}, {true, true}},
        EndCase{"EmptyTrack", 0, {0, 0}, {true, true}},
        // Low 32 bits as signed would make this length negative and end the track at once.
        EndCase{"LongerThan2To31Frames", 3'000'000'000,
                {0, 2'147'483'648, 2'999'999'999, 3'000'000'000}, {false, false, false, true}},
        // Low 32 bits alone would be a length of 1000.
        EndCase{"LongerThan2To32Frames", k4GiB + 1000, {0, 1000, k4GiB + 999, k4GiB + 1000},
                {false, false, false, true}}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// Records the order of the reads and the sleep; each spectrum read returns a spectrum of its
// own (read k: k + 1 added to every value of spectrumBase) and the position k.
class LoggingSource final : public beat::AnalysisSource {
 public:
  std::string log;
  std::vector<float> spectrumBase = std::vector<float>(2048);

  bool readSpectrum(beat::SpectrumFrame* frame) override {
    for (int k = 0; k < 2048; ++k) frame->magnitudes[k] = spectrumBase[k] + spectrumReads_ + 1;
    frame->positionFrames = spectrumReads_++;
    log += "spectrum ";
    return true;
  }
  std::uint64_t positionFrames() override {
    log += "position ";
    return 0;
  }
  std::uint64_t lengthFrames() override {
    log += "length ";
    return 1u << 20;
  }
  int rateHz() override { return 44100; }
  int spectrumReads() const { return spectrumReads_; }

 private:
  int spectrumReads_ = 0;
};

TEST(AnalysisSession, OrderOfOnePassAndWhatItPublishes) {
  LoggingSource source;
  for (int k = 0; k < 2048; ++k) source.spectrumBase[k] = static_cast<float>(k % 13) * 0.25f;
  std::vector<std::chrono::nanoseconds> sleeps;
  AnalysisSession session(source, [&](std::chrono::nanoseconds pause) {
    sleeps.push_back(pause);
    source.log += "sleep ";
  });
  EXPECT_EQ(source.log, "position length ");
  source.log.clear();
  session.runPass();
  session.runPass();
  // One read a pass: the detector's spectrum is the one displayed, its position the end test's.
  EXPECT_EQ(source.log, "sleep spectrum sleep spectrum ");
  EXPECT_EQ(sleeps, (std::vector<std::chrono::nanoseconds>{3ms, 3ms}));
  EXPECT_EQ(session.positionFrames(), 1) << "the second read's position";
  std::vector<float> secondRead(2048);
  for (int k = 0; k < 2048; ++k) secondRead[k] = source.spectrumBase[k] + 2.0f;
  std::vector<float> energies;
  energies.reserve(32);
  beat::BeatDetector::computeBandEnergies(
      beat::BeatDetector::squareSpectrum(secondRead.data(), 2048).get(), energies, 32, 2048);
  EXPECT_EQ(session.detector().instantEnergies(), energies)
      << "the detector's energies are those of the displayed read";

  std::vector<float> expected(kSmoothedValues);
  smoothSpectrum(secondRead.data(), expected.data());
  for (int j = 0; j < kSmoothedValues; ++j) {
    ASSERT_EQ(session.displaySpectrum[j].load(), expected[j]) << "j " << j;
  }

  // The tempo tool's pass: the detector's read alone, no pause.
  source.log.clear();
  session.detectTempo();
  EXPECT_EQ(source.log, "spectrum ");
}

TEST(AnalysisSession, ReaderSeesOnlyValuesOfWholePasses) {
  // Two spectra alternate; a reader on another thread must only ever see, at each index,
  // the value one of them smooths to: no zero (a first pass has run), no partial result. The
  // passes go on until the reader has seen the values change under it many times, so the
  // reads did overlap the writes.
  DirectSource source;
  source.length = 1u << 30;
  std::vector<float> first(2048), second(2048);
  for (int k = 0; k < 2048; ++k) {
    first[k] = static_cast<float>(k % 5) + 0.5f;
    second[k] = static_cast<float>(k % 3) * 3.0f + 0.25f;
  }
  std::vector<float> smoothedFirst(kSmoothedValues), smoothedSecond(kSmoothedValues);
  smoothSpectrum(first.data(), smoothedFirst.data());
  smoothSpectrum(second.data(), smoothedSecond.data());
  int probe = 0;  // an index whose value tells the two passes apart
  while (probe < kSmoothedValues && smoothedFirst[probe] == smoothedSecond[probe]) ++probe;
  ASSERT_LT(probe, kSmoothedValues);

  AnalysisSession session(source, noSleep);
  const DisplaySpectrum& displaySpectrum = session.displaySpectrum;
  std::copy(second.begin(), second.end(), source.spectrum.begin());
  session.runPass();
  constexpr int kWantedChanges = 50;
  std::atomic<bool> done{false};
  std::atomic<int> foreignValues{0};
  std::atomic<int> changesSeen{0};  // sweeps that found the probe's value changed
  std::thread reader([&] {
    float lastProbe = displaySpectrum[probe].load(std::memory_order_relaxed);
    while (!done.load()) {
      for (int j = 0; j < kSmoothedValues; ++j) {
        const float value = displaySpectrum[j].load(std::memory_order_relaxed);
        if (value != smoothedFirst[j] && value != smoothedSecond[j]) {
          foreignValues.fetch_add(1);
        }
        if (j == probe && value != lastProbe) {
          lastProbe = value;
          changesSeen.fetch_add(1);
        }
      }
    }
  });
  // A cap, so that a reader that never runs fails rather than hangs.
  for (int k = 0; k < 2'000'000 && changesSeen.load() < kWantedChanges; ++k) {
    const auto& spectrum = (k % 2 == 0) ? first : second;
    std::copy(spectrum.begin(), spectrum.end(), source.spectrum.begin());
    session.runPass();
  }
  done.store(true);
  reader.join();
  EXPECT_GE(changesSeen.load(), kWantedChanges) << "the reader never overlapped the passes";
  EXPECT_EQ(foreignValues.load(), 0);
}

}  // namespace
}  // namespace analysis
