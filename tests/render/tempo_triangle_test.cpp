#include "render/tempo_triangle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

#include "render/null_figure_sink.h"
#include "tests/support/recording_sink.h"

namespace {

using test_support::Colour;
using test_support::RecordingSink;

struct Point {
  float x, y;
  bool operator==(const Point&) const = default;
};

void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

struct PlotCase {
  int x1, x2, y1, y2;
  std::vector<Point> expected;
};

class PlotLineTest : public testing::TestWithParam<PlotCase> {};

TEST_P(PlotLineTest, EmitsOneVertexPerPixelOfXStartingAtTheFirstPoint) {
  const PlotCase& c = GetParam();
  RecordingSink sink;
  sink.begin(render::Primitive::kLineLoop);
  render::plotLine(sink, c.x1, c.x2, c.y1, c.y2);
  sink.end();
  std::vector<Point> got;
  for (const auto& v : sink.primitives.at(0).vertices) got.push_back({v.x, v.y});
  EXPECT_EQ(got, c.expected);
  EXPECT_EQ(sink.primitives.at(0).colourCalls, 0) << "plotLine must leave the colour alone";
  EXPECT_TRUE(sink.faults.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PlotLineTest,
    testing::Values(
        // Arguments are (x1, x2, y1, y2): both x first.
        PlotCase{0, 5, 0, 10, {{0, 0}, {1, 2}, {2, 4}, {3, 6}, {4, 8}}},
        PlotCase{5, 0, 0, 0, {{5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}}},
        PlotCase{3, 3, 0, 50, {}},
        PlotCase{0, -4, 0, 8, {{0, 0}, {-1, 2}, {-2, 4}, {-3, 6}}},
        PlotCase{-2, -1, 7, -93, {{-2, 7}}},
        // A shallow line: y climbs by a quarter per vertex.
        PlotCase{10, 14, 3, 4, {{10, 3}, {11, 3.25f}, {12, 3.5f}, {13, 3.75f}}}));

TEST(PlotLineTest, AccumulatesTheYStepByFloatAdditionNotMultiplication) {
  // 1/3 is inexact in float; repeated addition drifts away from k * step. The plotter has
  // always accumulated, so its last vertex sits where the accumulated sum lands.
  RecordingSink sink;
  sink.begin(render::Primitive::kLineLoop);
  render::plotLine(sink, 0, 300, 0, 100);
  sink.end();
  const auto& vertices = sink.primitives.at(0).vertices;
  ASSERT_EQ(vertices.size(), 300u);
  float accumulated = 0.0f;
  for (int k = 0; k < 299; ++k) accumulated += 100.0f / 300.0f;
  EXPECT_EQ(vertices.back().x, 299.0f);
  EXPECT_EQ(vertices.back().y, accumulated);
  EXPECT_NE(vertices.back().y, 299 * (100.0f / 300.0f)) << "the fixture no longer shows drift";
}

const Colour kBlue{0, 0, 1, 1};
const Colour kMagenta{1, 0, 1, 1};

struct TriangleCase {
  const char* name;
  double angle;
  int blueCount;
  Point firstBlue, lastBlue;
  int magentaCount;
  Point firstMagenta, lastMagenta;
};

class DrawTriangleTest : public testing::TestWithParam<TriangleCase> {};

TEST_P(DrawTriangleTest, PlotsTheBlueAxisLineThenTheMagentaLineTowardsTheCentre) {
  const TriangleCase& c = GetParam();
  render::TriangleState state;
  state.triangleAngle = c.angle;
  const std::atomic<int> bpm{0};
  RecordingSink sink;
  render::drawTriangle(state, sink, bpm, 20);

  ASSERT_EQ(sink.primitives.size(), 1u);
  const auto& loop = sink.primitives[0];
  EXPECT_EQ(loop.primitive, render::Primitive::kLineLoop);
  EXPECT_TRUE(sink.faults.empty());
  EXPECT_FALSE(sink.open());
  std::vector<Point> blue, magenta;
  for (const auto& v : loop.vertices) {
    if (v.colour == kBlue) {
      EXPECT_TRUE(magenta.empty()) << "blue vertex after a magenta one";
      blue.push_back({v.x, v.y});
    } else if (v.colour == kMagenta) {
      magenta.push_back({v.x, v.y});
    } else {
      ADD_FAILURE() << "vertex in an unexpected colour";
    }
  }
  ASSERT_EQ(static_cast<int>(blue.size()), c.blueCount);
  ASSERT_EQ(static_cast<int>(magenta.size()), c.magentaCount);
  if (c.blueCount > 0) {
    EXPECT_EQ(blue.front(), c.firstBlue);
    EXPECT_EQ(blue.back(), c.lastBlue);
    for (const auto& p : blue) EXPECT_EQ(p.y, 0.0f) << "blue vertices lie on the horizontal axis";
  }
  if (c.magentaCount > 0) {
    EXPECT_EQ(magenta.front(), c.firstMagenta);
    EXPECT_EQ(magenta.back(), c.lastMagenta);
  }
  EXPECT_EQ(state.triangleAngle, c.angle) << "tempo 0 must not turn the figure";
}

INSTANTIATE_TEST_SUITE_P(
    Angles, DrawTriangleTest,
    testing::Values(
        // First frame: s = 0, c = 200. A blue line from the centre to 199 px right of it.
        TriangleCase{"start", 0.0, 200, {0, 0}, {199, 0}, 0, {}, {}},
        // s = c = -141 on the diagonal: no blue vertex, the magenta line to the centre alone.
        TriangleCase{"diagonal", -3 * std::numbers::pi / 4, 0, {}, {}, 141, {-141, -141}, {-1, -1}},
        // s = 0, c = -200: blue vertices leftwards from the centre, no magenta line.
        TriangleCase{"half_turn", -std::numbers::pi, 200, {0, 0}, {-199, 0}, 0, {}, {}},
        // s = -200, c = 0: blue from (-200, 0) to (-1, 0); magenta from (-200, 0) to the centre
        // along the axis (y moves by 0 per step).
        TriangleCase{"quarter_turn", -std::numbers::pi / 2, 200, {-200, 0}, {-1, 0}, 200,
                     {-200, 0}, {-1, 0}},
        // tan = 1/2: s = trunc(89.44) = 89, c = trunc(178.89) = 178. Blue (89, 0)..(177, 0);
        // magenta from (89, 178) towards the centre by (-1, -2) per vertex.
        TriangleCase{"truncated", std::atan(0.5), 89, {89, 0}, {177, 0}, 89, {89, 178}, {1, 2}}),
    [](const auto& info) { return info.param.name; });

TEST(DrawTriangleMotionTest, FallsByPoint032PerTwentyMsFrameAt120Bpm) {
  render::TriangleState state;
  const std::atomic<int> bpm{120};
  render::NullFigureSink sink;  // only the motion matters here
  for (int frame = 1; frame <= 100; ++frame) {
    const double before = state.triangleAngle;
    render::drawTriangle(state, sink, bpm, 20);
    ASSERT_NEAR(state.triangleAngle - before, -0.032, 1e-12) << "frame " << frame;
  }
  EXPECT_NEAR(state.triangleAngle, -3.2, 1e-9);
  EXPECT_EQ(state.triangleRadius, 200);
  EXPECT_EQ(state.triangleCenterX, 0);
  EXPECT_EQ(state.triangleCenterY, 0);
}

TEST(DrawTriangleMotionTest, DrawsTheAngleReachedBeforeTheCallThenTurns) {
  render::TriangleState state;
  const std::atomic<int> bpm{60};
  RecordingSink sink;
  // 1000 ms at 60 BPM: 0.8 rad. The first call still draws angle 0.
  render::drawTriangle(state, sink, bpm, 1000);
  EXPECT_EQ(sink.primitives.at(0).vertices.size(), 200u);
  EXPECT_NEAR(state.triangleAngle, -0.8, 1e-12);
  // The second call draws -0.8: s = trunc(200 sin -0.8) = -143, c = trunc(200 cos -0.8) = 139.
  render::drawTriangle(state, sink, bpm, 0);
  const auto& vertices = sink.primitives.at(1).vertices;
  ASSERT_FALSE(vertices.empty());
  EXPECT_EQ(vertices.front().x, -143.0f);
  EXPECT_EQ(vertices.front().colour, kBlue);
  EXPECT_EQ(vertices.size(), static_cast<size_t>((139 + 143) + 143));
}

}  // namespace
