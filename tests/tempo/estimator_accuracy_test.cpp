// The estimator behind ringbeat-tempo's scan, on generated music of known tempo: the whole
// file's tempo on a subset of the accuracy benchmark's set, the local tempo across a change,
// silence, the confidence of beats against noise, tones and speech, and the beat grid of
// click tracks.

#include "tempo/tempo_estimator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <filesystem>
#include <map>
#include <numbers>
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
  double tempogramBpm = -1.0;
  double confidence = -1.0;
  tempo::BeatGrid grid;
};

// Scans samples as the tool does (spectra computed ahead on two threads, the 3.3 ms pass).
Scan scanSamples(const std::vector<float>& samples, const std::string& name) {
  const auto path = test_support::tempFile(name);
  EXPECT_TRUE(test_support::writeWav16(path, kRateHz, 1, test_support::toPcm16(samples)));
  tempo::TempoEstimator estimator(beat::kSpectrumValues);
  analysis::TempoScanOptions options;
  options.cores = 4;
  options.onSpectrum = [&estimator](const float* spectrum, std::chrono::nanoseconds time) {
    estimator.push(spectrum, std::chrono::duration<double>(time).count());
  };
  options.spectrumStride = tempo::TempoEstimator::passesPerSpectrum(options.passPeriod.count());
  Scan scan;
  const analysis::TempoScanResult result = analysis::scanTempo(
      path, options, [&](const analysis::TempoRow&) { scan.rowBpm.push_back(estimator.localBpm()); });
  EXPECT_EQ(result.errorCode, 0);
  scan.finalBpm = estimator.wholeFileBpm();
  scan.tempogramBpm = estimator.tempogramBpm();
  scan.confidence = estimator.confidence();
  scan.grid = estimator.beatGrid();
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

// A drum pattern of one bar, bars repeated: each hit at a time in beats.
enum class Voice { kKick, kSnare, kHat, kChord, kBass };
struct Hit {
  double beat;
  Voice voice;
};

std::vector<float> drumBars(double bpm, double seconds, const std::vector<Hit>& bar, double beatsPerBar) {
  std::vector<float> out(static_cast<std::size_t>(seconds * kRateHz), 0.0f);
  std::uint32_t noise = 12345;
  auto white = [&noise]() {
    noise = noise * 1664525u + 1013904223u;
    return static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
  };
  const double beatSeconds = 60.0 / bpm;
  for (double start = 0.05; start < seconds; start += beatsPerBar * beatSeconds) {
    for (const Hit& hit : bar) {
      const auto first = static_cast<std::size_t>((start + hit.beat * beatSeconds) * kRateHz);
      float previous = 0.0f;
      for (std::size_t i = 0; i < static_cast<std::size_t>(0.2 * kRateHz) && first + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRateHz;
        float value = 0.0f;
        if (hit.voice == Voice::kKick) {
          value = static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * 55.0 * t) * std::exp(-t / 0.12));
        } else if (hit.voice == Voice::kSnare) {
          value = static_cast<float>(0.5 * white() * std::exp(-t / 0.06) + 0.3 * std::sin(2.0 * std::numbers::pi * 200.0 * t) * std::exp(-t / 0.03));
        } else if (hit.voice == Voice::kChord) {
          double chord = 0.0;
          for (const double hz : {392.0, 494.0, 587.0}) chord += std::sin(2.0 * std::numbers::pi * hz * t);
          value = static_cast<float>(0.15 * chord * std::exp(-t / 0.05));
        } else if (hit.voice == Voice::kBass) {
          value = static_cast<float>(0.5 * std::tanh(2.0 * std::sin(2.0 * std::numbers::pi * 73.4 * t)) * std::exp(-t / 0.15));
        } else {
          // White noise less its last sample: most of its energy above a few kHz.
          const float w = white();
          value = static_cast<float>(0.25 * (w - previous) * std::exp(-t / 0.015));
          previous = w;
        }
        out[first + i] += value;
      }
    }
  }
  return out;
}

// Where a pattern repeats every two beats the tempogram weighs the beat and its half alike;
// the hats' pulse names the level: half-time drums with hats in sixteenths read at their beat,
// not at half; an off-beat hat under a one-drop reads at its beat, not at double; hats in
// sixteenths under a plain backbeat leave the beat where it is.
TEST(TempoEstimator, HatsNameTheBeatsLevel) {
  struct Case {
    const char* name;
    double bpm;
    std::vector<Hit> bar;
  };
  std::vector<Hit> halfTime{{0.0, Voice::kKick}, {2.0, Voice::kSnare}, {2.75, Voice::kKick}};
  std::vector<Hit> backbeat{{0.0, Voice::kKick}, {1.0, Voice::kSnare}, {2.0, Voice::kKick}, {3.0, Voice::kSnare}};
  for (int i = 0; i < 16; ++i) {
    halfTime.push_back({i * 0.25, Voice::kHat});
    backbeat.push_back({i * 0.25, Voice::kHat});
  }
  std::vector<Hit> oneDrop{{2.0, Voice::kKick}, {0.0, Voice::kBass}, {1.5, Voice::kBass}};
  for (int i = 0; i < 4; ++i) {
    oneDrop.push_back({i + 0.5, Voice::kHat});
    oneDrop.push_back({i + 0.5, Voice::kChord});
  }
  const Case cases[] = {
      {"half-time at 150", 150.0, halfTime},
      {"one-drop at 85", 85.0, oneDrop},
      {"backbeat at 90", 90.0, backbeat},
  };
  for (const Case& c : cases) {
    const Scan scan = scanSamples(drumBars(c.bpm, 20.0, c.bar, 4.0), "estimator-level.wav");
    EXPECT_TRUE(within(scan.finalBpm, c.bpm, 1.0)) << c.name << " read " << scan.finalBpm << ", the tempogram "
                                                   << scan.tempogramBpm;
    std::printf("%s: %.1f BPM, the tempogram %.1f\n", c.name, scan.finalBpm, scan.tempogramBpm);
  }
}

TEST(TempoEstimator, SilenceHasNoTempo) {
  const Scan scan = scanSamples(std::vector<float>(10 * kRateHz, 0.0f), "estimator-silence.wav");
  EXPECT_EQ(scan.finalBpm, 0.0);
  ASSERT_FALSE(scan.rowBpm.empty());
  EXPECT_EQ(scan.rowBpm.back(), 0.0);
}

std::vector<float> toFloat(const std::vector<std::int16_t>& pcm) {
  std::vector<float> samples;
  for (const std::int16_t value : pcm) samples.push_back(static_cast<float>(value) / 32768.0f);
  return samples;
}

// Pink noise (Paul Kellet's filter over white noise).
std::vector<float> pinkNoise(double seconds) {
  test_support::Random random(3);
  std::vector<float> samples(static_cast<std::size_t>(seconds * kRateHz));
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  for (float& sample : samples) {
    const double white = random.noise();
    b0 = 0.99886 * b0 + white * 0.0555179;
    b1 = 0.99332 * b1 + white * 0.0750759;
    b2 = 0.96900 * b2 + white * 0.1538520;
    b3 = 0.86650 * b3 + white * 0.3104856;
    b4 = 0.55000 * b4 + white * 0.5329522;
    b5 = -0.7616 * b5 - white * 0.0168980;
    sample = static_cast<float>(0.05 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362));
    b6 = white * 0.115926;
  }
  return samples;
}

std::vector<float> sine(double hz, double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * kRateHz));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / kRateHz));
  }
  return samples;
}

// Speech-like: voiced syllables of 80 to 350 ms (a pulse train at 100-180 Hz through two
// formants, swelling and fading) at no steady rhythm, some followed by a pause or a hiss.
std::vector<float> speechLike(double seconds) {
  test_support::Random random(11);
  std::vector<float> samples;
  const auto total = static_cast<std::size_t>(seconds * kRateHz);
  auto resonator = [](double hz, double bandwidth) {
    const double r = std::exp(-M_PI * bandwidth / kRateHz);
    return std::pair<double, double>{2.0 * r * std::cos(2.0 * M_PI * hz / kRateHz), -r * r};
  };
  while (samples.size() < total) {
    const auto frames = static_cast<std::size_t>(random.between(0.08, 0.35) * kRateHz);
    const double pitch = random.between(100.0, 180.0);
    const auto [a1, b1] = resonator(random.between(300.0, 800.0), 80.0);
    const auto [a2, b2] = resonator(random.between(900.0, 2500.0), 120.0);
    double s1 = 0, s1old = 0, s2 = 0, s2old = 0, phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      phase += pitch / kRateHz;
      double x = 0.05 * random.noise();
      if (phase >= 1.0) {
        phase -= 1.0;
        x += 1.0;
      }
      const double v1 = x + a1 * s1 + b1 * s1old;
      s1old = s1;
      s1 = v1;
      const double v2 = x + a2 * s2 + b2 * s2old;
      s2old = s2;
      s2 = v2;
      const double swell = std::sin(M_PI * static_cast<double>(i) / static_cast<double>(frames));
      samples.push_back(static_cast<float>(0.01 * (v1 + 0.5 * v2) * swell));
    }
    if (random.uniform() < 0.3) samples.resize(samples.size() + static_cast<std::size_t>(random.between(0.1, 0.6) * kRateHz), 0.0f);
    if (random.uniform() < 0.5) {
      const auto hiss = static_cast<std::size_t>(random.between(0.02, 0.08) * kRateHz);
      for (std::size_t i = 0; i < hiss; ++i) {
        samples.push_back(static_cast<float>(0.03 * random.noise() * std::sin(M_PI * static_cast<double>(i) / static_cast<double>(hiss))));
      }
    }
  }
  samples.resize(total);
  return samples;
}

// The spectra the scan leaves out (passesPerSpectrum) are the ones the estimator would have
// skipped: fed every pass or only those, the same rows, tempo, confidence and grid, for pass
// periods that divide its step (rounding of times in seconds decides there) and others.
TEST(TempoEstimator, SpectraLeftOutAreTheOnesItSkips) {
  const auto path = test_support::tempFile("estimator-stride.wav");
  ASSERT_TRUE(test_support::writeWav16(
      path, kRateHz, 1,
      test_support::toPcm16(test_support::renderTrack({test_support::TrackKind::kBreaks, 133.0, 8, 12.0}, kRateHz))));
  using std::chrono::microseconds;
  for (const std::chrono::nanoseconds pass : {std::chrono::nanoseconds(microseconds(3300)), std::chrono::nanoseconds(microseconds(1000)),
                                              std::chrono::nanoseconds(microseconds(3000)), std::chrono::nanoseconds(microseconds(4500)),
                                              std::chrono::nanoseconds(microseconds(700)), std::chrono::nanoseconds(microseconds(20000)),
                                              std::chrono::nanoseconds(8999999)}) {
    struct Run {
      std::vector<double> rows;
      std::vector<double> pushed;  // times of the spectra pushed
      double bpm = 0.0, confidence = 0.0, firstBeat = 0.0;
    };
    auto scanWith = [&](std::uint64_t stride) {
      tempo::TempoEstimator estimator(beat::kSpectrumValues);
      Run run;
      analysis::TempoScanOptions options;
      options.passPeriod = pass;
      options.cores = 4;
      options.spectrumStride = stride;
      options.onSpectrum = [&](const float* spectrum, std::chrono::nanoseconds time) {
        run.pushed.push_back(std::chrono::duration<double>(time).count());
        estimator.push(spectrum, run.pushed.back());
      };
      analysis::scanTempo(path, options, [&](const analysis::TempoRow&) { run.rows.push_back(estimator.localBpm()); });
      run.bpm = estimator.wholeFileBpm();
      run.confidence = estimator.confidence();
      run.firstBeat = estimator.beatGrid().firstBeatSeconds;
      return run;
    };
    const std::uint64_t stride = tempo::TempoEstimator::passesPerSpectrum(pass.count());
    const Run every = scanWith(1);
    const Run some = scanWith(stride);
    const std::string what = std::to_string(pass.count()) + " ns, stride " + std::to_string(stride);
    EXPECT_EQ(some.pushed.size(), (every.pushed.size() + stride - 1) / stride) << what;
    EXPECT_EQ(some.rows, every.rows) << what;
    EXPECT_EQ(some.bpm, every.bpm) << what;
    EXPECT_EQ(some.confidence, every.confidence) << what;
    EXPECT_EQ(some.firstBeat, every.firstBeat) << what;
    EXPECT_GT(every.bpm, 0.0) << what;
  }
  std::filesystem::remove(path);
}

// Beats are confident; noise, tones and speech have no steady beat, however their tempogram
// happens to peak.
TEST(TempoEstimator, ConfidenceTellsBeatsFromNoiseTonesAndSpeech) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    bool steady;
    double atLeast;  // steady: the confidence at least this
  };
  const Case cases[] = {
      {"clicks at 128", toFloat(test_support::clickTrack(128.0, 20.0, kRateHz, 300)), true, 0.8},
      {"rock at 120", test_support::renderTrack({test_support::TrackKind::kRock, 120.0, 3, 20.0}, kRateHz), true, 0.5},
      {"four on the floor at 126",
       test_support::renderTrack({test_support::TrackKind::kFourOnTheFloor, 126.0, 4, 20.0}, kRateHz), true, 0.5},
      {"pink noise", pinkNoise(20.0), false, 0.0},
      {"sine of 20 s", sine(440.0, 20.0), false, 0.0},
      {"sine of 3 s", sine(440.0, 3.0), false, 0.0},
      {"speech-like", speechLike(20.0), false, 0.0},
  };
  for (const Case& c : cases) {
    const Scan scan = scanSamples(c.samples, "estimator-confidence.wav");
    EXPECT_GE(scan.confidence, 0.0) << c.name;
    EXPECT_LE(scan.confidence, 1.0) << c.name;
    if (c.steady) {
      EXPECT_GE(scan.confidence, c.atLeast) << c.name << " at " << scan.finalBpm;
    } else {
      EXPECT_LT(scan.confidence, tempo::kSteadyBeatConfidence) << c.name << " at " << scan.finalBpm;
      EXPECT_EQ(scan.grid.periodSeconds, 0.0) << c.name;
    }
    std::printf("%s: %.1f BPM, confidence %.3f\n", c.name, scan.finalBpm, scan.confidence);
  }
}

// Click tracks, some whose first beat comes late, over a noise floor: the first beat of the grid
// and every other up to the last click within 10 ms of a click.
TEST(TempoEstimator, BeatGridFallsOnTheClicks) {
  struct Case {
    double bpm;
    double firstBeat;
  };
  for (const Case c : {Case{128.0, 0.0}, Case{93.0, 0.37}, Case{174.0, 1.234}, Case{61.0, 0.05}}) {
    std::vector<std::int16_t> pcm = test_support::clickTrack(1000.0, c.firstBeat, kRateHz, 200);
    pcm.resize(static_cast<std::size_t>(std::llround(c.firstBeat * kRateHz)));
    const std::vector<std::int16_t> clicks = test_support::clickTrack(c.bpm, 30.0, kRateHz, 200);
    pcm.insert(pcm.end(), clicks.begin(), clicks.end());
    // The floor before the first click, without its bursts.
    for (std::size_t i = 0; i < static_cast<std::size_t>(std::llround(c.firstBeat * kRateHz)); ++i) {
      pcm[i] = static_cast<std::int16_t>(pcm[i] % 200);
    }
    const Scan scan = scanSamples(toFloat(pcm), "estimator-grid.wav");
    const std::string what = std::to_string(c.bpm) + " BPM from " + std::to_string(c.firstBeat) + " s";
    ASSERT_GT(scan.grid.periodSeconds, 0.0) << what;
    const double period = 60.0 / c.bpm;
    // Up to the last click: a grid beat in the last half period has none to meet.
    const double lastClick = c.firstBeat + std::ceil(30.0 / period - 1.0 - 1e-9) * period;
    double worst = 0.0;
    for (double t = scan.grid.firstBeatSeconds; t < lastClick + period / 2; t += scan.grid.periodSeconds) {
      const double click = c.firstBeat + std::round((t - c.firstBeat) / period) * period;
      worst = std::max(worst, std::abs(t - click));
    }
    EXPECT_LE(worst, 0.010) << what;
    EXPECT_NEAR(scan.grid.firstBeatSeconds, c.firstBeat, 0.010) << what;
    std::printf("%s: first %.4f s, period %.6f s (%.6f), worst %.1f ms\n", what.c_str(),
                scan.grid.firstBeatSeconds, scan.grid.periodSeconds, period, worst * 1000.0);
  }
}

}  // namespace
