// The wide-line sink: every segment becomes two triangles covering the segment's rectangle
// with square ends, in the segment's own colours; matrix calls pass straight through.

#include "render/wide_line_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/recording_sink.h"

namespace {

using render::Primitive;
using test_support::RecordedVertex;

struct Box {
  float left, top, right, bottom;
};

Box boundsOf(const std::vector<RecordedVertex>& vertices) {
  Box box{1e9f, 1e9f, -1e9f, -1e9f};
  for (const RecordedVertex& v : vertices) {
    box.left = std::min(box.left, v.x);
    box.right = std::max(box.right, v.x);
    box.top = std::min(box.top, v.y);
    box.bottom = std::max(box.bottom, v.y);
  }
  return box;
}

// Twice the area of the triangles, summed: the rectangle's area when they tile it.
float areaOf(const std::vector<RecordedVertex>& vertices) {
  float area = 0;
  for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
    const RecordedVertex& a = vertices[i];
    const RecordedVertex& b = vertices[i + 1];
    const RecordedVertex& c = vertices[i + 2];
    area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
  }
  return area;
}

struct SegmentCase {
  const char* name;
  float x1, y1, x2, y2, width;
  Box bounds;  // of the rectangle with its square ends
  float area;
};

class WideSegment : public testing::TestWithParam<SegmentCase> {};

TEST_P(WideSegment, CoversTheRectangleWithSquareEnds) {
  const SegmentCase& c = GetParam();
  test_support::RecordingSink target;
  render::WideLineSink sink(target, c.width);
  sink.begin(Primitive::kLines);
  sink.color(0.8f, 0.5f, 0.0f, 1.0f);
  sink.vertex(c.x1, c.y1);
  sink.vertex(c.x2, c.y2);
  sink.end();
  ASSERT_TRUE(target.faults.empty());
  ASSERT_EQ(target.primitives.size(), 1u);
  const auto& vertices = target.primitives[0].vertices;
  EXPECT_EQ(target.primitives[0].primitive, Primitive::kTriangles);
  ASSERT_EQ(vertices.size(), 6u);
  const Box box = boundsOf(vertices);
  EXPECT_NEAR(box.left, c.bounds.left, 1e-4);
  EXPECT_NEAR(box.top, c.bounds.top, 1e-4);
  EXPECT_NEAR(box.right, c.bounds.right, 1e-4);
  EXPECT_NEAR(box.bottom, c.bounds.bottom, 1e-4);
  EXPECT_NEAR(areaOf(vertices), c.area, 1e-3);
  for (const RecordedVertex& v : vertices) {
    EXPECT_EQ(v.colour, (test_support::Colour{0.8f, 0.5f, 0.0f, 1.0f}));
  }
}

// A 45-degree segment of width 6: its corners stick out by 3 x sqrt 2 along each axis.
const float kCorner = 3 * std::sqrt(2.0f);

INSTANTIATE_TEST_SUITE_P(
    Segments, WideSegment,
    testing::Values(
        SegmentCase{"horizontal", 0, 0, 10, 0, 4, {-2, -2, 12, 2}, 14 * 4},
        SegmentCase{"vertical_upwards", 5, 8, 5, -2, 2, {4, -3, 6, 9}, 12 * 2},
        // A spectrum line of length 0 still shows, as a square of the line's width.
        SegmentCase{"zero_length", 3, 3, 3, 3, 4, {1, 1, 5, 5}, 16},
        SegmentCase{"diagonal", 0, 0, 10, 10, 6, {-kCorner, -kCorner, 10 + kCorner, 10 + kCorner},
                    (10 * std::sqrt(2.0f) + 6) * 6}),
    [](const testing::TestParamInfo<SegmentCase>& info) { return info.param.name; });

TEST(WideLineSinkTest, LoopsCloseAndEachEndKeepsItsColour) {
  test_support::RecordingSink target;
  render::WideLineSink sink(target, 2);
  sink.begin(Primitive::kLineLoop);
  sink.color(0, 0, 1, 1);
  sink.vertex(0, 0);
  sink.color(1, 0, 1, 1);
  sink.vertex(10, 0);
  sink.vertex(10, 10);
  sink.end();
  ASSERT_EQ(target.primitives.size(), 1u);
  const auto& vertices = target.primitives[0].vertices;
  // Three sides, the last one back from (10,10) to (0,0).
  ASSERT_EQ(vertices.size(), 18u);
  const test_support::Colour blue{0, 0, 1, 1};
  const test_support::Colour magenta{1, 0, 1, 1};
  // The first side runs from the blue vertex to a magenta one: its start corners are blue.
  EXPECT_EQ(vertices[0].colour, blue);
  EXPECT_EQ(vertices[1].colour, blue);
  EXPECT_EQ(vertices[2].colour, magenta);
  const Box closing = boundsOf({vertices.begin() + 12, vertices.end()});
  EXPECT_LT(closing.left, 0.0f);
  EXPECT_GT(closing.bottom, 10.0f);
  EXPECT_EQ(vertices[17].colour, blue);  // the closing side ends at the first vertex
}

TEST(WideLineSinkTest, PassesMatrixCallsThroughAndPairsLines) {
  test_support::RecordingSink target;
  render::WideLineSink sink(target, 1);
  sink.pushMatrix();
  sink.translate(640, 360, 0);
  sink.scale(1, 1, 0);
  sink.begin(Primitive::kLines);
  for (int i = 0; i < 5; ++i) sink.vertex(static_cast<float>(i), 0);  // the odd one is dropped
  sink.end();
  sink.popMatrix();
  EXPECT_TRUE(target.faults.empty());
  ASSERT_EQ(target.matrixCalls.size(), 4u);
  EXPECT_EQ(target.matrixCalls[1].kind, test_support::MatrixCall::kTranslate);
  EXPECT_EQ(target.matrixCalls[1].x, 640);
  EXPECT_EQ(target.matrixCalls[3].kind, test_support::MatrixCall::kPop);
  EXPECT_EQ(target.matrixCalls[3].primitivesBefore, 1u);
  ASSERT_EQ(target.primitives.size(), 1u);
  EXPECT_EQ(target.primitives[0].vertices.size(), 12u);
}

}  // namespace
