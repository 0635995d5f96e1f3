// Spectrum read, squares, band energies, histories, averages and the beat test, driven through
// BeatDetector::process on a source that supplies exact spectra.

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "beat/beat_detector.h"
#include "beat/tuning.h"
#include "tests/support/direct_source.h"

namespace beat {
namespace {

class BandEnergy : public ::testing::Test {
 protected:
  // Band 0 gets values[i] at spectrum index i, everything else 0.
  void setBandZeroValues(const std::vector<float>& values) {
    source.silence();
    for (std::size_t i = 0; i < values.size(); ++i) source.spectrum[i] = values[i];
  }

  test_support::DirectSource source;
  TempoList list;
  BandBeatFlags flags;
  BeatDetector detector{source, list, flags};
};

TEST_F(BandEnergy, ConstructedEmptyWithOneSlotPerBand) {
  ASSERT_EQ(detector.energyHistories().size(), 32u);
  ASSERT_EQ(detector.onsetTimesMs().size(), 32u);
  for (const auto& history : detector.energyHistories()) EXPECT_TRUE(history.empty());
  for (const auto& onsets : detector.onsetTimesMs()) EXPECT_TRUE(onsets.empty());
  EXPECT_TRUE(detector.instantEnergies().empty());
  EXPECT_TRUE(detector.averageEnergies().empty());
  EXPECT_FALSE(flags.bandBeatFlagsReady);
  detector.process();
  EXPECT_TRUE(flags.bandBeatFlagsReady);
}

struct EnergyCase {
  const char* name;
  std::function<void(test_support::DirectSource&)> fill;
  std::function<float(int band)> expected;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EnergyCase& c, std::ostream* os) { *os << c.name; }

class BandEnergyTable : public BandEnergy, public ::testing::WithParamInterface<EnergyCase> {};

TEST_P(BandEnergyTable, EnergiesOfOneFrame) {
  GetParam().fill(source);
  EXPECT_EQ(detector.process(), 0u);
  ASSERT_EQ(detector.instantEnergies().size(), 32u);
  ASSERT_EQ(detector.averageEnergies().size(), 32u);
  for (int band = 0; band < 32; ++band) {
    const float energy = detector.instantEnergies()[band];
    EXPECT_EQ(energy, GetParam().expected(band)) << "band " << band;
    // A band's first frame: history [e], average e / 2, no beat whatever e is.
    EXPECT_EQ(detector.averageEnergies()[band], energy / 2.0f) << "band " << band;
    EXPECT_EQ(detector.isBeat(band), 0.0f) << "band " << band;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, BandEnergyTable,
    ::testing::Values(
        EnergyCase{"AllHalf", [](test_support::DirectSource& s) { s.spectrum.fill(0.5f); },
                   [](int) { return 0.125f; }},
        EnergyCase{"OneValueAtIndex40",
                   [](test_support::DirectSource& s) { s.spectrum[40] = 1.0f; },
                   [](int band) { return band == 1 ? 0.015625f : 0.0f; }},
        EnergyCase{"UpperHalfIgnored",
                   [](test_support::DirectSource& s) {
                     std::fill(s.spectrum.begin() + 1024, s.spectrum.end(), 7.0f);
                   },
                   [](int) { return 0.0f; }},
        EnergyCase{"FailedReadIsSilence",
                   [](test_support::DirectSource& s) {
                     s.spectrum.fill(3.0f);
                     s.spectrumFails = true;
                   },
                   [](int) { return 0.0f; }}),
    [](const ::testing::TestParamInfo<EnergyCase>& info) { return info.param.name; });

TEST_F(BandEnergy, FailedReadAfterALoudFrameIsSilence) {
  source.spectrum.fill(3.0f);
  detector.process();
  ASSERT_GT(detector.instantEnergies()[0], 0.0f);
  source.spectrumFails = true;
  detector.process();
  for (int band = 0; band < 32; ++band) {
    EXPECT_EQ(detector.instantEnergies()[band], 0.0f) << "band " << band;
  }
}

// Spectrum values for band 0 whose scaled squares add up exactly: a value of 8 adds 1.0,
// 4 adds 0.25, 16 adds 4.0 and 32 adds 16.0 (each times 0.015625).
struct ThresholdCase {
  const char* name;
  int earlierFrames;
  std::vector<float> earlierValues;
  std::vector<float> newValues;
  float expectedAverage;  // NaN: not checked exactly
  bool beats;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }

class BeatThreshold : public BandEnergy, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(BeatThreshold, NewEnergyAgainstHistory) {
  const ThresholdCase& c = GetParam();
  setBandZeroValues(c.earlierValues);
  for (int frame = 0; frame < c.earlierFrames; ++frame) {
    detector.process();
    ASSERT_EQ(detector.isBeat(0), 0.0f) << "earlier frame " << frame;
  }
  setBandZeroValues(c.newValues);
  detector.process();
  if (!std::isnan(c.expectedAverage)) {
    EXPECT_EQ(detector.averageEnergies()[0], c.expectedAverage);
  }
  EXPECT_EQ(detector.isBeat(0), c.beats ? 1.0f : 0.0f);
}

const float kUnchecked = std::nanf("");
const float kRoot5p2 = std::sqrt(5.2f / 0.015625f);
const float kRoot5p1 = std::sqrt(5.1f / 0.015625f);

INSTANTIATE_TEST_SUITE_P(
    Cases, BeatThreshold,
    ::testing::Values(
        // Full history (21 entries, divisor 22): the threshold is about 5.14 times the mean.
        ThresholdCase{"Full1Then5p2Beats", 20, {8}, {kRoot5p2}, kUnchecked, true},
        ThresholdCase{"Full1Then5p1DoesNot", 20, {8}, {kRoot5p1}, kUnchecked, false},
        // 20 x 3.5 + 18 = 88, / 22 = 4.0, x 4.5 = 18.0: equal is no beat.
        ThresholdCase{"Full3p5Then18DoesNot", 20, {8, 8, 8, 4, 4}, {32, 8, 8}, 4.0f, false},
        ThresholdCase{"Full3p5Then19Beats", 20, {8, 8, 8, 4, 4}, {32, 8, 8, 8}, 89.0f / 22.0f,
                      true},
        // Fourth frame (divisor 5): 3 x 1 + 27 = 30, / 5 = 6, x 4.5 = 27.
        ThresholdCase{"Fourth27DoesNot", 3, {8}, {32, 16, 16, 8, 8, 8}, 6.0f, false},
        ThresholdCase{"Fourth28Beats", 3, {8}, {32, 16, 16, 16}, 31.0f / 5.0f, true},
        // The first three frames never beat; the fourth beats on anything after silence.
        ThresholdCase{"ThirdAfterSilenceDoesNot", 2, {}, {32, 32, 32}, 12.0f, false},
        ThresholdCase{"FourthAfterSilenceBeats", 3, {}, {4}, 0.05f, true},
        ThresholdCase{"SilenceNeverBeats", 20, {}, {}, 0.0f, false}),
    [](const ::testing::TestParamInfo<ThresholdCase>& info) { return info.param.name; });

TEST_F(BandEnergy, HistoryKeepsTheLast21AndDividesBy22) {
  std::vector<float> energies;
  for (int frame = 1; frame <= 22; ++frame) {
    setBandZeroValues({static_cast<float>(frame)});
    detector.process();
    energies.push_back(detector.instantEnergies()[0]);
  }
  const std::vector<float>& history = detector.energyHistories()[0];
  EXPECT_EQ(history, std::vector<float>(energies.begin() + 1, energies.end()));
  float sum = 0.0f;
  for (const float e : history) sum += e;
  EXPECT_EQ(detector.averageEnergies()[0], sum / 22.0f);
  for (const auto& band : detector.energyHistories()) EXPECT_EQ(band.size(), 21u);
}

// Each band's terms summed one after the other in index order, from 0: any other order (a
// reassociated or split sum) shows in the last bits of squares of very different sizes.
TEST(BandEnergySums, BitForBitTheSumsInIndexOrder) {
  struct Shape {
    int bands;
    int count;
  };
  std::vector<float> squared(4096);
  std::uint32_t noise = 99;
  for (float& value : squared) {
    noise = noise * 1664525u + 1013904223u;
    value = std::ldexp(static_cast<float>(noise >> 8), -static_cast<int>(noise % 40));
  }
  // The detector's own shape, bands that run past count, and fewer values than bands.
  for (const Shape shape : {Shape{32, 2048}, Shape{32, 1000}, Shape{5, 23}, Shape{7, 3},
                            Shape{64, 4096}, Shape{1, 1}}) {
    std::vector<float> energies;
    energies.reserve(static_cast<std::size_t>(shape.bands));
    BeatDetector::computeBandEnergies(squared.data(), energies, shape.bands, shape.count);
    ASSERT_EQ(energies.size(), static_cast<std::size_t>(shape.bands));
    const float scale = static_cast<float>(shape.bands) / static_cast<float>(shape.count);
    for (int band = 0; band < shape.bands; ++band) {
      float sum = 0.0f;
      for (int k = shape.bands * band; k < shape.bands * (band + 1) && k < shape.count; ++k) {
        sum = scale * squared[k] + sum;
      }
      EXPECT_EQ(energies[band], sum) << shape.bands << " bands of " << shape.count << ", band " << band;
    }
  }
}

}  // namespace
}  // namespace beat
