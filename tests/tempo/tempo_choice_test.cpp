// The choice among the tempogram's peaks, on onset signals whose beat is known exactly.

#include "tempo/tempo_choice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tempo/tempogram.h"

namespace {

constexpr double kFrameSeconds = 0.01;

// Onsets of strength strengths[i % n] on a grid of stepsPerBeat steps per beat at bpm, as
// 10 ms frames, for seconds; each onset is spread over two frames as the spectra's window does.
std::vector<double> tempogramOf(double bpm, int stepsPerBeat, const std::vector<float>& strengths,
                                double seconds = 60.0) {
  const double stepFrames = 60.0 / bpm / stepsPerBeat / kFrameSeconds;
  std::vector<float> onsets(static_cast<std::size_t>(seconds / kFrameSeconds), 0.0f);
  for (std::size_t step = 0;; ++step) {
    const double at = static_cast<double>(step) * stepFrames;
    const auto frame = static_cast<std::size_t>(at);
    if (frame + 1 >= onsets.size()) break;
    const float strength = strengths[step % strengths.size()];
    onsets[frame] += strength * static_cast<float>(1.0 - (at - frame));
    onsets[frame + 1] += strength * static_cast<float>(at - frame);
  }
  tempo::Tempogram tempogram(kFrameSeconds, 6.0, 6.0);
  for (const float onset : onsets) tempogram.push(onset);
  return tempogram.wholeFile();
}

TEST(TempoChoice, NothingInSilence) {
  EXPECT_EQ(tempo::chooseTempo(std::vector<double>(601, 0.0), kFrameSeconds), 0.0);
  EXPECT_EQ(tempo::chooseTempo({}, kFrameSeconds), 0.0);
}

// Plain beats, accented bars, off-beat eighths: the beat within a fraction of a per cent,
// between the lags of the 10 ms frames.
TEST(TempoChoice, FindsTheBeatBetweenFrameLags) {
  struct Case {
    double bpm;
    int stepsPerBeat;
    std::vector<float> strengths;
  };
  for (const Case& c : {Case{127.3, 1, {1.0f}}, Case{96.5, 1, {1.0f, 0.6f, 0.8f, 0.6f}},
                        Case{173.1, 1, {1.0f}}, Case{141.7, 2, {1.0f, 0.3f}},
                        Case{84.2, 2, {1.0f, 0.3f, 0.8f, 0.3f}}}) {
    const double bpm = tempo::chooseTempo(tempogramOf(c.bpm, c.stepsPerBeat, c.strengths),
                                          kFrameSeconds);
    EXPECT_NEAR(bpm, c.bpm, 0.005 * c.bpm) << c.bpm;
  }
}

// Beats faster than the highest candidate or slower than the lowest read at a multiple or a
// fraction inside the range, the default one and a narrow one.
TEST(TempoChoice, AnswersInsideItsRange) {
  tempo::TempoChoiceTuning narrow;
  narrow.lowestBpm = 70.0;
  narrow.highestBpm = 160.0;
  for (const tempo::TempoChoiceTuning& tuning : {tempo::TempoChoiceTuning{}, narrow}) {
    for (const double beat : {300.0, 270.0, 190.0, 33.0, 60.0}) {
      const double bpm = tempo::chooseTempo(tempogramOf(beat, 1, {1.0f}), kFrameSeconds, tuning);
      const bool inside = beat >= tuning.lowestBpm && beat <= tuning.highestBpm;
      EXPECT_GE(bpm, tuning.lowestBpm) << beat;
      EXPECT_LE(bpm, tuning.highestBpm) << beat;
      const double ratio = bpm / beat;
      const double nearest = ratio > 1.0 ? std::round(ratio) : 1.0 / std::round(1.0 / ratio);
      EXPECT_NEAR(ratio, nearest, 0.01 * nearest) << beat;
      if (inside) {
        EXPECT_NEAR(ratio, 1.0, 0.01) << beat;
      }
    }
  }
}

// A syncopated bar (kicks on 1, 1-a, 2-and, snares on 2 and 4, the pattern of many breaks) whose
// strongest repetition is three sixteenths: without the bar term it reads at x4/3 of the beat.
TEST(TempoChoice, BarsSettleSyncopation) {
  const std::vector<float> bar = {1.0f, 0.1f, 0.1f, 0.9f, 0.8f, 0.1f, 0.9f, 0.1f,
                                  0.1f, 0.9f, 0.1f, 0.1f, 0.8f, 0.1f, 0.1f, 0.1f};
  const std::vector<double> ac = tempogramOf(100.0, 4, bar);
  const double bpm = tempo::chooseTempo(ac, kFrameSeconds);
  const double ratio = bpm / 100.0;
  EXPECT_TRUE(std::abs(ratio - 1.0) < 0.04 || std::abs(ratio - 2.0) < 0.08 ||
              std::abs(ratio - 0.5) < 0.02)
      << bpm;
  tempo::TempoChoiceTuning beatOnly;
  beatOnly.halfBarWeight = 0.0;
  beatOnly.barWeight = 0.0;
  const double unsettled = tempo::chooseTempo(ac, kFrameSeconds, beatOnly) / 100.0;
  EXPECT_FALSE(std::abs(unsettled - 1.0) < 0.04 || std::abs(unsettled - 2.0) < 0.08)
      << "the pattern no longer needs the bar term: " << unsettled * 100.0;
}

}  // namespace
