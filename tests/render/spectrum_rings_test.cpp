#include "render/spectrum_rings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "tests/support/recording_sink.h"

namespace {

using test_support::Colour;
using test_support::RecordedVertex;
using test_support::RecordingSink;

constexpr int kLinesPerRing = 1024;
constexpr int kSpokes = 103;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Difference of two angles folded into (-pi, pi].
double angleGap(double a, double b) { return std::remainder(a - b, kTwoPi); }

double radiusOf(const RecordedVertex& v) { return std::hypot(v.x, v.y); }
double angleOf(const RecordedVertex& v) { return std::atan2(v.y, v.x); }

class RingsFixture : public testing::Test {
 protected:
  // One frame; returns the batch and checks the shape every frame must have.
  const test_support::RecordedPrimitive& draw(float loudnessLevel = 0.0f, int elapsedMs = 20) {
    sink_ = RecordingSink{};
    render::drawRings(state_, sink_, {spectrum_, bpm_}, loudnessLevel, elapsedMs);
    EXPECT_TRUE(sink_.faults.empty());
    EXPECT_FALSE(sink_.open());
    EXPECT_EQ(sink_.primitives.size(), 1u);
    const auto& batch = sink_.primitives.at(0);
    EXPECT_EQ(batch.primitive, render::Primitive::kLines);
    EXPECT_EQ(batch.vertices.size(), 2u * (2 * kLinesPerRing + kSpokes));
    EXPECT_EQ(batch.colourCalls, 2 * kLinesPerRing + kSpokes) << "one colour per line";
    return batch;
  }

  // The two ends of ring line `index` (ring 0 or 1) or of spoke `index` (ring 2).
  static std::pair<RecordedVertex, RecordedVertex> line(const test_support::RecordedPrimitive& batch,
                                                        int ring, int index) {
    const auto first = static_cast<std::size_t>(2 * (ring * kLinesPerRing + index));
    return {batch.vertices.at(first), batch.vertices.at(first + 1)};
  }

  render::DisplaySpectrum spectrum_{};
  std::atomic<int> bpm_{0};
  render::RingState state_;
  RecordingSink sink_;
};

struct ColourCase {
  int ring;  // 0: ring 1, 1: ring 2, 2: the pulse circle's spokes
  int index;
  Colour colour;
};

TEST_F(RingsFixture, ColoursChangeAtTheIndexBoundariesOfEachRing) {
  const Colour redOrange{1.0f, 0.1f, 0.0f, 1}, blue{0.0f, 0.1f, 1.0f, 1};
  const Colour teal{0.0f, 0.5f, 0.5f, 1}, orange{0.8f, 0.5f, 0.0f, 1}, pink{1.0f, 0.2f, 0.8f, 1};
  const ColourCase cases[] = {
      {0, 0, redOrange}, {0, 99, redOrange}, {0, 100, teal}, {0, 199, teal},
      {0, 200, orange},  {0, 1023, orange},  {1, 0, blue},   {1, 99, blue},
      {1, 100, teal},    {1, 199, teal},     {1, 200, orange}, {1, 1023, orange},
      {2, 0, pink},      {2, 102, pink},
  };
  const auto& batch = draw();
  for (const auto& c : cases) {
    const auto [inner, outer] = line(batch, c.ring, c.index);
    EXPECT_EQ(inner.colour, c.colour) << "ring " << c.ring << " index " << c.index;
    EXPECT_EQ(outer.colour, c.colour) << "ring " << c.ring << " index " << c.index;
  }
}

TEST_F(RingsFixture, FirstFrameVerticesAreExactToTheLastBit) {
  // Independently computed: the angle in double rounded to float, its sine and cosine in double
  // rounded to float, the products in float. Lines 0 and 256 share a direction but not a vertex,
  // because the two angles round differently; a float angle or a float cosine moves them.
  struct ExactCase {
    int ring, index;
    float x, y;
  };
  const ExactCase cases[] = {
      {0, 0, 0x1.462768p-3f, 0x1.8ffff8p+7f},      {0, 1, 0x1.4450f6p+2f, 0x1.8fdf2p+7f},
      {0, 255, -0x1.2ff046p+2f, 0x1.8fe322p+7f},   {0, 256, 0x1.462d3ep-3f, 0x1.8ffff8p+7f},
      {0, 1023, -0x1.2ff33ep+2f, 0x1.8fe32p+7f},   {1, 0, 0x1.462768p-3f, 0x1.8ffff8p+7f},
      {1, 1, -0x1.2ff01p+2f, 0x1.8fe322p+7f},      {1, 255, 0x1.445062p+2f, 0x1.8fdf2p+7f},
      {1, 256, 0x1.463a94p-3f, 0x1.8ffff8p+7f},    {1, 1023, 0x1.44503ap+2f, 0x1.8fdf2p+7f},
      {2, 0, 0x1.2cp+7f, 0.0f},                    {2, 1, 0x1.2b6f78p+7f, 0x1.2656ecp+3f},
      {2, 102, 0x1.2be8dep+7f, -0x1.d73086p+1f},
  };
  const auto& batch = draw();  // tempo 0: both base angles stay 1.57f
  for (const auto& c : cases) {
    const auto [first, second] = line(batch, c.ring, c.index);
    EXPECT_EQ(first.x, c.x) << "ring " << c.ring << " index " << c.index;
    EXPECT_EQ(first.y, c.y) << "ring " << c.ring << " index " << c.index;
  }
}

TEST_F(RingsFixture, RingLinesReachOutBy600TimesTheirOwnSpectrumValue) {
  for (int i = 0; i < kLinesPerRing; ++i) spectrum_[i] = static_cast<float>(i % 37) / 64.0f;
  const auto& batch = draw();
  for (int ring = 0; ring < 2; ++ring) {
    // Ring 1 winds backwards from its base angle, ring 2 forwards; 256 lines a turn.
    const double base = ring == 0 ? state_.ringAngle1 : state_.ringAngle2;
    const double perLine = (ring == 0 ? -1 : 1) * std::numbers::pi / 128;
    for (int i = 0; i < kLinesPerRing; ++i) {
      const auto [inner, outer] = line(batch, ring, i);
      SCOPED_TRACE(testing::Message() << "ring " << ring + 1 << " line " << i);
      ASSERT_NEAR(radiusOf(inner), 200.0, 1e-3);
      ASSERT_NEAR(radiusOf(outer), 200.0 + 600.0 * spectrum_[i], 1e-3);
      ASSERT_NEAR(angleGap(angleOf(inner), base + i * perLine), 0.0, 1e-5);
      if (spectrum_[i] > 0) {
        ASSERT_NEAR(angleGap(angleOf(outer), angleOf(inner)), 0.0, 1e-5);
      }
    }
  }
}

TEST_F(RingsFixture, AnAllZeroSpectrumGivesZeroLengthLinesOnBothCircles) {
  const auto& batch = draw();
  for (int ring = 0; ring < 3; ++ring) {
    const int count = ring < 2 ? kLinesPerRing : kSpokes;
    const double radius = ring < 2 ? 200.0 : 150.0;
    for (int i = 0; i < count; ++i) {
      const auto [a, b] = line(batch, ring, i);
      ASSERT_EQ(a.x, b.x) << "ring " << ring << " line " << i;
      ASSERT_EQ(a.y, b.y) << "ring " << ring << " line " << i;
      ASSERT_NEAR(radiusOf(a), radius, 1e-3) << "ring " << ring << " line " << i;
    }
  }
}

TEST_F(RingsFixture, SpokesStepBy3Point515625DegreesAndTheLastFallsShortOfAFullTurn) {
  const auto& batch = draw();
  for (int k = 0; k < kSpokes; ++k) {
    const auto [outer, inner] = line(batch, 2, k);
    double degrees = angleOf(outer) * 180 / std::numbers::pi;
    if (degrees < -1e-3) degrees += 360;
    EXPECT_NEAR(degrees, 3.515625 * k, 1e-3) << "spoke " << k;
  }
  const auto [outer102, inner102] = line(batch, 2, 102);
  double degrees = angleOf(outer102) * 180 / std::numbers::pi + 360;
  EXPECT_NEAR(degrees, 358.59375, 1e-3);
}

struct SpokeCase {
  float loudnessLevel;
  float value3;  // displaySpectrum[3]
  double outerRadius;
  double innerRadius;  // signed: negative lies on the far side of the centre
};

TEST_F(RingsFixture, SpokesRunInwardsFromTheLoudnessCircleByOneLowSpectrumValue) {
  const SpokeCase cases[] = {
      {0.0f, 0.0f, 150, 150},   // silence: radius 150, zero length
      {50.0f, 0.25f, 200, 175}, // louder circle, a quarter of the low band
      {20.0f, 2.0f, 170, -30},  // 100 x value beyond the radius: through the centre and out
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "loudness " << c.loudnessLevel << " value " << c.value3);
    spectrum_[3] = c.value3;
    const auto& batch = draw(c.loudnessLevel);
    for (int k = 0; k < kSpokes; k += 17) {
      const auto [outer, inner] = line(batch, 2, k);
      const double ux = std::cos(angleOf(outer)), uy = std::sin(angleOf(outer));
      EXPECT_NEAR(radiusOf(outer), c.outerRadius, 1e-3);
      // Signed distance along the spoke's own direction.
      EXPECT_NEAR(inner.x * ux + inner.y * uy, c.innerRadius, 1e-3) << "spoke " << k;
    }
  }
}

TEST_F(RingsFixture, AtTempoZeroNothingMovesAndRingOneFlipsEveryFrame) {
  for (int frame = 1; frame <= 6; ++frame) {
    draw();
    EXPECT_EQ(state_.ringAngle1, 1.57f);
    EXPECT_EQ(state_.ringAngle2, 1.57f);
    // 1.57f lies below the lower bound, so ring 1's test fires on every frame.
    EXPECT_EQ(state_.ringDirection1, frame % 2 == 1 ? -1 : 1) << "frame " << frame;
    EXPECT_EQ(state_.ringDirection2, 1) << "frame " << frame;
  }
}

TEST_F(RingsFixture, At120BpmRingOneClimbsToItsUpperBoundAndFallsBack) {
  bpm_ = 120;
  const double upperBound = 4.7123889803847;
  float previous = state_.ringAngle1;
  int frame = 0;
  // Climb: +0.016 a frame from 1.57 until the angle has passed the upper bound.
  while (previous <= upperBound) {
    ++frame;
    draw();
    ASSERT_NEAR(state_.ringAngle1 - previous, 0.016, 2e-6) << "frame " << frame;
    previous = state_.ringAngle1;
    ASSERT_LT(frame, 300) << "never reached the upper bound";
  }
  EXPECT_EQ(frame, 197);  // ceil((4.71238898 - 1.57) / 0.016)
  EXPECT_LT(state_.ringAngle1, upperBound + 0.016);
  // Fall: the test fires before the next update, which already goes back.
  for (int fall = 1; fall <= 5; ++fall) {
    draw();
    ASSERT_NEAR(state_.ringAngle1 - previous, -0.016, 2e-6) << "falling frame " << fall;
    previous = state_.ringAngle1;
  }
}

TEST_F(RingsFixture, At120BpmRingTwoOvershootsPiOverTwoOnceThenTurnsBack) {
  bpm_ = 120;
  draw();
  EXPECT_NEAR(state_.ringAngle2, 1.57 + 0.016, 2e-6);
  EXPECT_EQ(state_.ringDirection2, 1);
  draw();
  EXPECT_EQ(state_.ringDirection2, -1);
  EXPECT_NEAR(state_.ringAngle2, 1.57, 2e-6);
  for (int frame = 0; frame < 50; ++frame) draw();
  EXPECT_NEAR(state_.ringAngle2, 1.57 - 50 * 0.016, 1e-4) << "keeps turning anticlockwise";
}

TEST_F(RingsFixture, EachLineIsDrawnAtTheAngleAfterThisFramesUpdate) {
  bpm_ = 60;
  // 1000 ms at 60 BPM: each ring moves 0.4 rad; ring 1 turns round first (1.57 is below pi/2).
  const auto& batch = draw(0.0f, 1000);
  EXPECT_NEAR(state_.ringAngle1, 1.97, 1e-6);
  EXPECT_NEAR(state_.ringAngle2, 1.97, 1e-6);
  const auto [ring1Inner, ring1Outer] = line(batch, 0, 0);
  const auto [ring2Inner, ring2Outer] = line(batch, 1, 0);
  EXPECT_NEAR(angleGap(angleOf(ring1Inner), 1.97), 0.0, 1e-6);
  EXPECT_NEAR(angleGap(angleOf(ring2Inner), 1.97), 0.0, 1e-6);
}

}  // namespace

namespace {

// The worker rewrites the spectrum and the tempo while frames are drawn. Every vertex must come
// from one value the worker wrote: with passes that set every value to 0.1 or to 0.2, an outer
// vertex lies on radius 260 or 320 and nowhere between. Under TSan this also shows that the
// reads are atomic.
TEST(RingsWhileTheWorkerWritesTest, EveryVertexUsesOneValueTheWorkerWrote) {
  render::DisplaySpectrum spectrum{};
  std::atomic<int> bpm{0};
  for (auto& value : spectrum) value.store(0.1f);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (int pass = 0; !stop.load(); ++pass) {
      const float value = pass % 2 == 0 ? 0.2f : 0.1f;
      for (auto& v : spectrum) v.store(value, std::memory_order_relaxed);
      bpm.store(pass % 200);
    }
  });
  render::RingState state;
  int strayVertices = 0;
  for (int frame = 0; frame < 200; ++frame) {
    RecordingSink sink;
    render::drawRings(state, sink, {spectrum, bpm}, 0.0f, 20);
    const auto& vertices = sink.primitives.at(0).vertices;
    for (int line = 0; line < 2 * kLinesPerRing; ++line) {
      const double radius = radiusOf(vertices[2 * line + 1]);
      if (std::abs(radius - 260.0) > 1e-3 && std::abs(radius - 320.0) > 1e-3) ++strayVertices;
    }
    for (int k = 0; k < kSpokes; ++k) {
      const double radius = radiusOf(vertices[2 * (2 * kLinesPerRing + k) + 1]);
      if (std::abs(radius - 140.0) > 1e-3 && std::abs(radius - 130.0) > 1e-3) ++strayVertices;
    }
  }
  stop = true;
  worker.join();
  EXPECT_EQ(strayVertices, 0);
}

}  // namespace
