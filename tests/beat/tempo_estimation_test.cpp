// Onsets, per-band tempi and the median, driven through BeatDetector::process with onset times
// set exactly on a direct source.

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "beat/beat_detector.h"
#include "tests/support/direct_source.h"

namespace beat {
namespace {

// Keeps every value the detector appends, in order, besides counting them.
class RecordingTempoList final : public TempoValues {
 public:
  void append(unsigned bpm) override {
    appended.push_back(bpm);
    counted_.append(bpm);
  }
  unsigned median() override { return counted_.median(); }
  std::uint64_t size() const override { return 1 + appended.size(); }
  std::uint64_t count(unsigned bpm) const {
    std::uint64_t n = bpm == 0 ? 1 : 0;
    for (const unsigned value : appended) n += value == bpm ? 1 : 0;
    return n;
  }

  std::vector<unsigned> appended;

 private:
  TempoList counted_;
};

class TempoEstimation : public ::testing::Test {
 protected:
  // Enough silent frames to empty the bands' histories, so the next loud frame beats.
  void quietPasses(int count = 21) {
    source.silence();
    for (int i = 0; i < count; ++i) detector.process();
  }

  // Silence, then one frame in which bands beat at playback time timeMs. Returns the tempo.
  unsigned onsetAt(std::uint64_t timeMs, std::initializer_list<int> bands = {0}) {
    quietPasses();
    source.setTimeMs(timeMs);
    return loudPass(bands);
  }

  unsigned loudPass(std::initializer_list<int> bands = {0}, float value = 1.0f) {
    source.silence();
    for (const int band : bands) source.setBand(band, value);
    const unsigned bpm = detector.process();
    for (const int band : bands) EXPECT_EQ(detector.isBeat(band), 1.0f) << "band " << band;
    return bpm;
  }

  std::vector<unsigned> queued(int band) const {
    auto onsets = detector.onsetTimesMs()[band];
    std::vector<unsigned> times;
    for (; !onsets.empty(); onsets.pop()) times.push_back(onsets.front());
    return times;
  }

  test_support::DirectSource source;
  RecordingTempoList list;
  BandBeatFlags flags;
  BeatDetector detector{source, list, flags};
};

TEST_F(TempoEstimation, WorkedExample) {
  EXPECT_EQ(onsetAt(0), 0u);
  EXPECT_EQ(list.size(), 1u);
  // {0, 120}: the median is the one other value.
  EXPECT_EQ(onsetAt(500), 120u);
  EXPECT_EQ(list.count(120), 1u);
  onsetAt(1000);
  onsetAt(1500);
  EXPECT_EQ(queued(0), (std::vector<unsigned>{0, 500, 1000, 1500}));
  // Every pass without an onset appends the band's tempo again.
  const auto before = list.count(120);
  quietPasses(5);
  EXPECT_EQ(list.count(120), before + 5);

  quietPasses();
  const auto listBefore = list.size();
  source.setTimeMs(2100);
  loudPass();
  EXPECT_EQ(queued(0), (std::vector<unsigned>{500, 1000, 1500, 2100}));
  EXPECT_EQ(list.count(112), 1u);
  EXPECT_EQ(list.size(), listBefore + 1);
  EXPECT_EQ(detector.process(), 120u);  // many 120s, one more 112
}

struct OnsetCase {
  const char* name;
  std::vector<std::uint64_t> onsetMs;
  std::vector<unsigned> queue;  // after the last onset
  unsigned appended;            // by the last onset's pass; 0 = nothing appended
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const OnsetCase& c, std::ostream* os) { *os << c.name; }

class OnsetTable : public TempoEstimation, public ::testing::WithParamInterface<OnsetCase> {};

TEST_P(OnsetTable, LastOnsetPass) {
  const OnsetCase& c = GetParam();
  for (std::size_t i = 0; i + 1 < c.onsetMs.size(); ++i) onsetAt(c.onsetMs[i]);
  quietPasses();
  list.appended.clear();
  source.setTimeMs(c.onsetMs.back());
  loudPass();
  EXPECT_EQ(queued(0), c.queue);
  EXPECT_EQ(list.appended,
            c.appended == 0 ? std::vector<unsigned>{} : std::vector<unsigned>{c.appended});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnsetTable,
    ::testing::Values(OnsetCase{"Span2000Stays", {0, 2000}, {0, 2000}, 30},
                      OnsetCase{"Span2001DropsTheOlder", {0, 2001}, {2001}, 0},
                      OnsetCase{"Gap300IsTempo200NotKept", {0, 300}, {0, 300}, 0},
                      OnsetCase{"Gap301IsTempo199", {0, 301}, {0, 301}, 199},
                      OnsetCase{"MeanGapOfTheWholeQueue", {0, 1000, 1001}, {0, 1000, 1001}, 120},
                      OnsetCase{"SameMillisecondHasNoTempo", {700, 700}, {700, 700}, 0},
                      OnsetCase{"EarlierTimeDropsAllBefore", {5000, 4000}, {4000}, 0}),
    [](const ::testing::TestParamInfo<OnsetCase>& info) { return info.param.name; });

TEST_F(TempoEstimation, HeldBeatIsOneOnset) {
  quietPasses();
  source.setTimeMs(100);
  // Energy four times the previous frame's keeps the test true frame after frame.
  float value = 1.0f;
  for (int frame = 0; frame < 10; ++frame, value *= 2.0f) {
    source.setTimeMs(100 + 3 * frame);
    loudPass({0}, value);
  }
  EXPECT_EQ(queued(0), (std::vector<unsigned>{100}));
  // One frame without a beat ends it; the next beat is a new onset.
  source.silence();
  detector.process();
  ASSERT_EQ(detector.isBeat(0), 0.0f);
  source.setTimeMs(400);
  loudPass({0}, value * 4.0f);
  EXPECT_EQ(queued(0), (std::vector<unsigned>{100, 400}));
}

TEST_F(TempoEstimation, TimeIsTruncatedToWholeMilliseconds) {
  quietPasses();
  source.rate = 10000;
  source.position = 9999;  // 0.9999 s
  loudPass();
  EXPECT_EQ(queued(0), (std::vector<unsigned>{999}));
}

TEST_F(TempoEstimation, OnsetTimesPastFrame2To32DoNotWrap) {
  // Half a second either side of frame 2^32 at 44100 frames per second.
  constexpr std::uint64_t k2To32 = std::uint64_t{1} << 32;
  quietPasses();
  source.position = k2To32 - 22050;
  loudPass();
  quietPasses();
  source.position = k2To32 + 22050;
  loudPass();
  // 4294945246 / 44100 s = 97391048.66 ms, 4294989346 / 44100 s = 97392048.66 ms.
  EXPECT_EQ(queued(0), (std::vector<unsigned>{97391048, 97392048}));
  EXPECT_EQ(list.count(60), 1u);
}

TEST_F(TempoEstimation, TimesThatCannotBeConvertedCountAsZero) {
  quietPasses();
  source.position = 1000;
  source.rate = 0;  // a dead stream's rate: the conversion is infinite
  loudPass();
  quietPasses();
  source.position = 0;  // 0 / 0: not a number
  loudPass({0}, 2.0f);
  EXPECT_EQ(queued(0), (std::vector<unsigned>{0, 0}));
  EXPECT_EQ(list.size(), 1u);
}

// The onset's time is the position the spectrum was read at, never a later read's.
TEST_F(TempoEstimation, OnsetTimeComesWithItsSpectrum) {
  quietPasses();
  source.setTimeMs(1200);
  const int positionReadsBefore = source.positionReads;
  loudPass();
  EXPECT_EQ(queued(0), (std::vector<unsigned>{1200}));
  EXPECT_EQ(source.positionReads, positionReadsBefore) << "no position read of its own";
}

TEST_F(TempoEstimation, EveryBandWithATempoAppendsOnEveryPass) {
  onsetAt(0, {0, 5});
  onsetAt(500, {0, 5});
  EXPECT_EQ(list.count(120), 2u);
  // Band 9 beats 250 ms apart: tempo 240, never appended. Each onsetAt is 22 passes.
  onsetAt(0, {9});
  onsetAt(250, {9});
  EXPECT_EQ(list.count(120), 2u * 45u);
  EXPECT_EQ(list.size(), 1u + 2u * 45u);
}

TEST_F(TempoEstimation, FirstPassesReturnZero) {
  for (int pass = 0; pass < 30; ++pass) EXPECT_EQ(detector.process(), 0u);
  EXPECT_EQ(onsetAt(0), 0u);
}

}  // namespace
}  // namespace beat
