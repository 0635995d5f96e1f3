#include "render/figure_recording.h"

#include <gtest/gtest.h>

#include "tests/support/recording_sink.h"

namespace {

using test_support::RecordingSink;

// Every kind of call, each with values of its own, in the nesting a frame has: a centred
// frame with a batch of coloured lines, then a loop and triangles in a second frame.
void drawSample(render::FigureSink& sink, float shift) {
  sink.pushMatrix();
  sink.translate(640.0f + shift, 360.0f, 0.0f);
  sink.scale(1.0f, 1.5f, 0.0f);
  sink.begin(render::Primitive::kLines);
  for (int i = 0; i < 5; ++i) {
    sink.color(0.1f * i, 0.2f, 1.0f - 0.1f * i, 0.5f);
    sink.vertex(i + shift, -2.0f * i);
    sink.vertex(-3.0f * i, 0.25f * i);
  }
  sink.end();
  sink.popMatrix();
  sink.pushMatrix();
  sink.translate(-1.0f, 2.0f, 3.0f);
  sink.begin(render::Primitive::kLineLoop);
  sink.color(1.0f, 0.0f, 0.0f, 1.0f);
  for (int i = 0; i < 3; ++i) sink.vertex(10.0f * i, shift - i);
  sink.end();
  sink.begin(render::Primitive::kTriangles);
  sink.color(0.0f, 1.0f, 0.5f, 0.25f);
  for (int i = 0; i < 6; ++i) sink.vertex(shift + i, 4.0f * i);
  sink.end();
  sink.popMatrix();
}

void expectSameCalls(const RecordingSink& direct, const RecordingSink& replayed) {
  EXPECT_TRUE(replayed.faults.empty());
  ASSERT_EQ(direct.primitives.size(), replayed.primitives.size());
  for (std::size_t p = 0; p < direct.primitives.size(); ++p) {
    const auto& a = direct.primitives[p];
    const auto& b = replayed.primitives[p];
    EXPECT_EQ(a.primitive, b.primitive) << "primitive " << p;
    EXPECT_EQ(a.colourCalls, b.colourCalls) << "primitive " << p;
    ASSERT_EQ(a.vertices.size(), b.vertices.size()) << "primitive " << p;
    for (std::size_t v = 0; v < a.vertices.size(); ++v) {
      EXPECT_EQ(a.vertices[v].x, b.vertices[v].x) << p << "/" << v;
      EXPECT_EQ(a.vertices[v].y, b.vertices[v].y) << p << "/" << v;
      EXPECT_EQ(a.vertices[v].colour, b.vertices[v].colour) << p << "/" << v;
    }
  }
  ASSERT_EQ(direct.matrixCalls.size(), replayed.matrixCalls.size());
  for (std::size_t m = 0; m < direct.matrixCalls.size(); ++m) {
    const auto& a = direct.matrixCalls[m];
    const auto& b = replayed.matrixCalls[m];
    EXPECT_EQ(a.kind, b.kind) << "matrix call " << m;
    EXPECT_EQ(a.x, b.x) << "matrix call " << m;
    EXPECT_EQ(a.y, b.y) << "matrix call " << m;
    EXPECT_EQ(a.z, b.z) << "matrix call " << m;
    EXPECT_EQ(a.primitivesBefore, b.primitivesBefore) << "matrix call " << m;
  }
}

TEST(FigureRecording, ReplaysEveryCallInOrderWithItsValues) {
  RecordingSink direct;
  drawSample(direct, 0.0f);
  render::FigureRecording recording;
  drawSample(recording, 0.0f);
  RecordingSink replayed;
  recording.replay(replayed);
  expectSameCalls(direct, replayed);

  // A replay leaves the recording as it was: a second one gives the same calls again.
  RecordingSink again;
  recording.replay(again);
  expectSameCalls(direct, again);
}

TEST(FigureRecording, ClearedItHoldsOnlyTheNextFrame) {
  render::FigureRecording recording;
  drawSample(recording, 0.0f);
  recording.clear();
  EXPECT_EQ(recording.calls(), 0u);
  RecordingSink nothing;
  recording.replay(nothing);
  EXPECT_TRUE(nothing.primitives.empty());
  EXPECT_TRUE(nothing.matrixCalls.empty());

  drawSample(recording, 7.5f);
  RecordingSink direct;
  drawSample(direct, 7.5f);
  RecordingSink replayed;
  recording.replay(replayed);
  expectSameCalls(direct, replayed);
}

}  // namespace
