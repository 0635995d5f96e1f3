// Onset strength on exact spectra: what counts as an onset, and frames that do not depend on
// how often spectra arrive.

#include "tempo/onset_strength.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

constexpr int kValues = 2048;
constexpr double kFrameSeconds = 0.01;

std::vector<float> flat(float magnitude) { return std::vector<float>(kValues, magnitude); }

// Pushes spectrumAt(t) every periodSeconds up to endSeconds; returns the frames.
template <class SpectrumAt>
std::vector<float> run(double periodSeconds, double endSeconds, SpectrumAt spectrumAt) {
  tempo::OnsetStrength onsets(kValues, kFrameSeconds);
  std::vector<float> frames;
  for (int pass = 1;; ++pass) {
    const double t = pass * periodSeconds;
    if (t > endSeconds + 1e-9) break;
    const std::vector<float> spectrum = spectrumAt(t);
    onsets.push(spectrum.data(), t, frames);
  }
  return frames;
}

TEST(OnsetStrength, OnlyRisingEnergyCounts) {
  struct Case {
    const char* name;
    float before;
    float after;
    bool onset;
  };
  for (const Case& c : {Case{"steady", 0.1f, 0.1f, false}, Case{"falling", 0.3f, 0.01f, false},
                        Case{"rising from silence", 0.0f, 0.2f, true},
                        Case{"rising", 0.01f, 0.3f, true}}) {
    const std::vector<float> frames =
        run(0.0033, 1.0, [&](double t) { return flat(t < 0.5 ? c.before : c.after); });
    const double total = std::accumulate(frames.begin(), frames.end(), 0.0);
    if (c.onset) {
      EXPECT_GT(total, 1.0) << c.name;
    } else {
      EXPECT_EQ(total, 0.0) << c.name;
    }
  }
}

TEST(OnsetStrength, LouderRiseIsAStrongerOnsetButCompressed) {
  auto strength = [](float after) {
    const std::vector<float> frames =
        run(0.0033, 1.0, [&](double t) { return flat(t < 0.5 ? 0.0f : after); });
    return std::accumulate(frames.begin(), frames.end(), 0.0);
  };
  const double quiet = strength(0.001f);
  const double loud = strength(0.1f);
  EXPECT_GT(loud, quiet);
  // A hundredfold magnitude gives far less than a hundredfold strength: a soft hat still counts.
  EXPECT_LT(loud, 10.0 * quiet);
}

// The same step heard through spectra 1, 3.3 or 20 ms apart: one frame every 10 ms of audio
// whatever the spacing, the same total, and the strength in the frames around the step.
TEST(OnsetStrength, FramesDoNotDependOnThePassPeriod) {
  std::vector<double> totals;
  for (const double period : {0.001, 0.0033, 0.02}) {
    const std::vector<float> frames =
        run(period, 2.0, [](double t) { return flat(t < 1.234 ? 0.0f : 0.2f); });
    // Every frame that ends by the last spectrum's time, counted from 0.
    const double lastSeconds = std::floor(2.0 / period + 1e-9) * period;
    EXPECT_EQ(frames.size(), static_cast<std::size_t>(std::floor(lastSeconds / kFrameSeconds + 1e-9)))
        << period;
    double total = 0.0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      total += frames[i];
      const double frameStart = static_cast<double>(i) * kFrameSeconds;
      if (frames[i] > 0.0f) {
        // The step lies in the one pass interval that contains 1.234 s.
        EXPECT_GT(frameStart + kFrameSeconds, 1.234 - period - 1e-9) << period << " frame " << i;
        EXPECT_LT(frameStart, 1.234 + period) << period << " frame " << i;
      }
    }
    totals.push_back(total);
  }
  EXPECT_NEAR(totals[0], totals[1], 1e-3 * totals[0]);
  EXPECT_NEAR(totals[0], totals[2], 1e-3 * totals[0]);
}

TEST(OnsetStrength, BandsAreLogSpacedFromTheBottom) {
  const tempo::OnsetStrength onsets(kValues, kFrameSeconds);
  // A sixth of an octave from ~30 Hz to ~16 kHz: some fifty bands, not one per bin.
  EXPECT_GT(onsets.bandCount(), 40);
  EXPECT_LT(onsets.bandCount(), 70);
  // A rise in one low bin alone is heard as much as the same rise across a whole high band.
  auto strength = [](int firstBin, int lastBin) {
    const std::vector<float> frames = run(0.0033, 1.0, [&](double t) {
      std::vector<float> spectrum(kValues, 0.0f);
      if (t >= 0.5) {
        for (int k = firstBin; k <= lastBin; ++k) spectrum[k] = 0.1f;
      }
      return spectrum;
    });
    return std::accumulate(frames.begin(), frames.end(), 0.0);
  };
  const double lowBin = strength(5, 5);
  const double highBand = strength(1000, 1200);
  EXPECT_GT(lowBin, 0.5 * highBand);
}

// The high bands' frames beside the whole: a rise in the bands below 3 kHz (the last of them
// spans bins 272-304 of 2048, 2.9-3.3 kHz at 44.1 kHz) is in the whole alone, one above in both; the whole's frames are the same
// whether the high ones are asked for or not, one high frame for each.
TEST(OnsetStrength, HighBandsHeardApart) {
  struct Case {
    const char* name;
    int firstBin;
    int lastBin;
    bool high;
  };
  for (const Case& c : {Case{"kick", 4, 12, false}, Case{"just below", 200, 304, false},
                        Case{"just above", 305, 341, true}, Case{"hats", 800, 1400, true}}) {
    auto spectrumAt = [&](double t) {
      std::vector<float> spectrum(kValues, 0.01f);
      if (t >= 0.5) {
        for (int k = c.firstBin; k <= c.lastBin; ++k) spectrum[k] = 0.2f;
      }
      return spectrum;
    };
    tempo::OnsetStrength both(kValues, kFrameSeconds);
    std::vector<float> frames;
    std::vector<float> high;
    for (int pass = 1; pass * 0.0033 <= 1.0; ++pass) {
      const std::vector<float> spectrum = spectrumAt(pass * 0.0033);
      both.push(spectrum.data(), pass * 0.0033, frames, high);
    }
    EXPECT_EQ(frames, run(0.0033, 1.0, spectrumAt)) << c.name;
    ASSERT_EQ(high.size(), frames.size()) << c.name;
    const double total = std::accumulate(frames.begin(), frames.end(), 0.0);
    const double highTotal = std::accumulate(high.begin(), high.end(), 0.0);
    EXPECT_GT(total, 0.5) << c.name;
    if (c.high) {
      EXPECT_EQ(highTotal, total) << c.name;
    } else {
      EXPECT_EQ(highTotal, 0.0) << c.name;
    }
  }
}

}  // namespace
