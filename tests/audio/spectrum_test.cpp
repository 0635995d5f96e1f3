// The spectrum read: generated signals with known spectra, and a naive DFT oracle.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "audio/spectrum.h"
#include "tests/support/manual_engine_fixture.h"

namespace test_support {
namespace {

constexpr int kRate = 44100;
// The transform length that kDataFft4096 asks for. A read gives the lower kN / 2 = 2048 bins as
// floats, hence the 8192 bytes expected below.
constexpr int kN = 4096;
constexpr double kPi = std::numbers::pi;

// |X_k| * 2 / N of the Hann-windowed mono window centred on `position` (zeros outside).
std::vector<double> naiveSpectrum(const std::vector<float>& interleaved, int channels,
                                  std::int64_t position) {
  // Signed, because the window's frame numbers go below 0 near the start and are compared with
  // this.
  const auto frames = static_cast<std::int64_t>(interleaved.size() / channels);
  std::vector<double> windowed(kN);
  for (int n = 0; n < kN; ++n) {
    // Puts `position` at n = 2048, the window's peak. At position 700 the window starts at frame
    // -1348, and those frames before the stream count as 0.
    const std::int64_t f = position - kN / 2 + n;
    double mono = 0.0;
    if (f >= 0 && f < frames) {
      for (int c = 0; c < channels; ++c) mono += interleaved[f * channels + c];
      mono /= channels;
    }
    // The periodic Hann window: it divides by kN, not kN - 1, so a sine on a bin centre spreads
    // into exactly three bins.
    windowed[n] = mono * (0.5 - 0.5 * std::cos(2 * kPi * n / kN));
  }
  std::vector<double> out(kN / 2);
  for (int k = 0; k < kN / 2; ++k) {
    std::complex<double> sum = 0.0;
    // The plain DFT sum, about 8.4 million terms per position. It is slow but uses no FFT, so it
    // can't share an error with the transform it checks.
    for (int n = 0; n < kN; ++n) sum += windowed[n] * std::polar(1.0, -2 * kPi * k * n / kN);
    out[k] = std::abs(sum) * 2.0 / kN;
  }
  return out;
}

struct SpectrumCase {
  const char* name;
  int channels;
  std::function<float(std::uint64_t, int)> sample;
  std::vector<std::pair<int, float>> expectedBins;  // bin, value; every other bin is ~0
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes, so it must stay in the namespace of SpectrumCase.
void PrintTo(const SpectrumCase& c, std::ostream* out) { *out << c.name; }

class SpectrumSignalTest : public ManualEngineTest,
                           public ::testing::WithParamInterface<SpectrumCase> {};

// A full-scale sine with exactly `bin` cycles in kN frames, so it sits on a bin centre: bin 64 is
// 64 * 44100 / 4096, about 689 Hz.
float binSine(std::uint64_t f, int bin) {
  return static_cast<float>(std::sin(2 * kPi * bin * static_cast<double>(f) / kN));
}

// The Hann window averages 0.5, so with the 2 / N scale a full-scale sine reads 0.5 in its bin and
// half that on each side. A constant reads 1.0 in bin 0 and 0.5 in bin 1. A tone in one of two
// channels is halved by the mono mix: 0.125, 0.25, 0.125.
const SpectrumCase kSpectrumCases[] = {
    {"SineAtBinCentre", 1, [](std::uint64_t f, int) { return binSine(f, 64); },
     {{63, 0.25f}, {64, 0.5f}, {65, 0.25f}}},
    {"FullScaleConstant", 1, [](std::uint64_t, int) { return 1.0f; }, {{0, 1.0f}, {1, 0.5f}}},
    {"Silence", 2, [](std::uint64_t, int) { return 0.0f; }, {}},
    {"StereoOppositeCancels", 2,
     [](std::uint64_t f, int c) { return c == 0 ? binSine(f, 100) : -binSine(f, 100); }, {}},
    {"StereoOneSideIsHalf", 2,
     [](std::uint64_t f, int c) { return c == 0 ? binSine(f, 300) : 0.0f; },
     {{299, 0.125f}, {300, 0.25f}, {301, 0.125f}}},
    {"MonoMixOfTwoTones", 2,
     [](std::uint64_t f, int c) { return c == 0 ? binSine(f, 10) : binSine(f, 1000); },
     {{9, 0.125f}, {10, 0.25f}, {11, 0.125f}, {999, 0.125f}, {1000, 0.25f}, {1001, 0.125f}}},
};

TEST_P(SpectrumSignalTest, ReadsTheKnownSpectrum) {
  const SpectrumCase& c = GetParam();
  const auto signal = makeSignal(kRate * 2, c.channels, c.sample);
  const audio::Handle handle = openFloatWav(kRate, c.channels, signal);
  play(handle);
  moveTo(kRate);  // well inside the stream: the whole window is signal
  std::vector<float> bins(2048, -1.0f);
  ASSERT_EQ(engine.channelGetData(handle, bins.data(), audio::kDataFft4096), 8192);
  EXPECT_EQ(engine.errorGetCode(), audio::kOk);
  std::vector<float> expected(2048, 0.0f);
  for (auto [bin, value] : c.expectedBins) expected[bin] = value;
  for (int k = 0; k < 2048; ++k) {
    ASSERT_NEAR(bins[k], expected[k], 1e-4) << "bin " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SpectrumSignalTest, ::testing::ValuesIn(kSpectrumCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A random stereo signal against the oracle, at positions where the window leaves the stream.
TEST_F(ManualEngineTest, SpectrumMatchesNaiveDftIncludingStreamEdges) {
  constexpr std::uint64_t kFrames = 20000;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  const auto signal = makeSignal(kFrames, 2, [&](std::uint64_t, int) { return uniform(random); });
  const audio::Handle handle = openFloatWav(kRate, 2, signal);
  play(handle);
  std::vector<float> bins(2048);
  for (std::uint64_t position : {std::uint64_t{0}, std::uint64_t{700}, std::uint64_t{9000},
                                 kFrames - 300, kFrames}) {
    moveTo(position);
    ASSERT_EQ(engine.channelGetPosition(handle, audio::kPosByte), position * 4);
    ASSERT_EQ(engine.channelGetData(handle, bins.data(), audio::kDataFft4096), 8192);
    const auto oracle = naiveSpectrum(signal, 2, static_cast<std::int64_t>(position));
    for (int k = 0; k < 2048; ++k) {
      ASSERT_NEAR(bins[k], oracle[k], 2e-4) << "position " << position << " bin " << k;
    }
  }
}

// One read gives the spectrum with the position it was taken at: the same magnitudes as
// channelGetData there, and the position in frames, without a second read.
TEST_F(ManualEngineTest, SpectrumReadCarriesItsOwnPosition) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  const auto signal = makeSignal(20000, 3, [&](std::uint64_t, int) { return uniform(random); });
  const audio::Handle handle = openFloatWav(kRate, 3, signal);
  play(handle);
  std::vector<float> fromData(2048), withPosition(2048);
  audio::ChannelInfo info;
  ASSERT_TRUE(engine.channelGetInfo(handle, &info));
  EXPECT_EQ(info.lengthFrames, 20000u);
  for (const std::uint64_t frame : {0u, 4410u, 19999u, 20000u}) {
    moveTo(frame);
    std::uint64_t position = 0;
    ASSERT_TRUE(engine.channelGetSpectrum(handle, withPosition.data(), &position));
    EXPECT_EQ(position, frame);
    EXPECT_EQ(engine.channelGetPositionFrames(handle), frame);
    EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), frame * 3 * 2);
    ASSERT_EQ(engine.channelGetData(handle, fromData.data(), audio::kDataFft4096), 8192);
    EXPECT_EQ(withPosition, fromData) << "at frame " << frame;
  }
  std::uint64_t untouched = 77;
  EXPECT_FALSE(engine.channelGetSpectrum(handle + 1, withPosition.data(), &untouched));
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorHandle);
  EXPECT_EQ(untouched, 77u);
  EXPECT_EQ(engine.channelGetPositionFrames(handle + 1), audio::kInvalidFrames);
}

// The magnitudes are the scalar formula of their precision on the transform of the windowed
// input, to the bit: whatever lanes the spectrum's loops run on, the tempo tool's output and
// the visualiser's readings stay what they were.
TEST(SpectrumBits, SameAsTheScalarFormula) {
  float* input = fftwf_alloc_real(kN);
  fftwf_complex* output = fftwf_alloc_complex(kN / 2 + 1);
  const fftwf_plan plan = fftwf_plan_dft_r2c_1d(kN, input, output, FFTW_ESTIMATE);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> mono(kN), bins(2048);
  const auto doubleFormula = [](float re, float im) {
    const double r = re, i = im;
    return static_cast<float>(std::sqrt(r * r + i * i) * (2.0 / kN));
  };
  const auto singleFormula = [](float re, float im) {
    return std::sqrt(re * re + im * im) * (2.0f / kN);
  };
  struct Case {
    audio::SpectrumPrecision precision;
    float (*formula)(float, float);
  };
  for (const Case c : {Case{audio::SpectrumPrecision::kDouble, +doubleFormula},
                       Case{audio::SpectrumPrecision::kSingle, +singleFormula}}) {
    const bool single = c.precision == audio::SpectrumPrecision::kSingle;
    for (int frame = 0; frame < 20; ++frame) {
      // Loud, quiet and silent stretches, so the sums of squares span many exponents.
      for (int n = 0; n < kN; ++n) mono[n] = uniform(random) * (n % 1024 < 300 ? 1.0f : 1e-6f * frame);
      audio::computeSpectrum(mono.data(), bins.data(), c.precision);
      for (int n = 0; n < kN; ++n) {
        input[n] = mono[n] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * kPi * n / kN));
      }
      fftwf_execute(plan);
      for (int k = 0; k < 2048; ++k) {
        ASSERT_EQ(bins[k], c.formula(output[k][0], output[k][1]))
            << (single ? "single" : "double") << " frame " << frame << " bin " << k;
      }
    }
  }
  fftwf_destroy_plan(plan);
  fftwf_free(output);
  fftwf_free(input);
}

}  // namespace
}  // namespace test_support
