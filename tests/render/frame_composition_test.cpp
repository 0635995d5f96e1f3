#include "render/frame_composition.h"
#include "render/loudness_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/recording_sink.h"

namespace {

using test_support::MatrixCall;
using test_support::RecordingSink;

// The engine's level read, faked: hands out scripted channel levels and notes how it was called.
struct FakeLevelSource {
  std::vector<float> levels;  // written into the buffer when the read succeeds
  bool succeed = true;
  int calls = 0;
  float lengthSeconds = 0;

  bool operator()(float* buffer, float seconds) {
    ++calls;
    lengthSeconds = seconds;
    if (!succeed) return false;
    std::copy(levels.begin(), levels.end(), buffer);
    return true;
  }
};

class LoudnessTest : public testing::Test {
 protected:
  float measure() { return render::measureLoudness(meter_, fakeLevels); }
  FakeLevelSource fakeLevels;
  render::LoudnessMeter meter_;
};

TEST_F(LoudnessTest, ReadsTheFirstChannelsRmsOver50MsAsPixels) {
  struct Case {
    const char* what;
    std::vector<float> levels;
    float expected;
  };
  std::vector<float> manyChannels(render::kMaxLevelChannels, 0.9f);
  manyChannels[0] = 0.125f;
  const Case cases[] = {
      {"stereo silence", {0.0f, 0.0f}, 0.0f},
      {"sound in the right channel only", {0.0f, 0.7f}, 0.0f},
      {"left channel at half scale", {0.5f, 0.0f}, 50.0f},
      {"mono", {0.25f}, 25.0f},
      {"every channel a stream may have", manyChannels, 12.5f},
  };
  for (const auto& c : cases) {
    fakeLevels.levels = c.levels;
    EXPECT_FLOAT_EQ(measure(), c.expected) << c.what;
  }
  EXPECT_EQ(fakeLevels.lengthSeconds, 0.05f);
}

// The meter holds its last good value through a failure: 0.3 reads as 30 and stays 30. Three calls
// for three measurements show that a failed read is not retried within one.
TEST_F(LoudnessTest, AFailedReadRepeatsTheLastLevelAndIsZeroBeforeAnySuccess) {
  fakeLevels.succeed = false;
  EXPECT_EQ(measure(), 0.0f);
  fakeLevels.succeed = true;
  fakeLevels.levels = {0.3f, 0.1f};
  EXPECT_FLOAT_EQ(measure(), 30.0f);
  fakeLevels.succeed = false;
  EXPECT_FLOAT_EQ(measure(), 30.0f);
  EXPECT_EQ(fakeLevels.calls, 3);
}

class ComposeFrameTest : public testing::Test {
 protected:
  void compose(render::FrameInputs inputs, float width = 1280, float height = 720) {
    render::composeFrame(state_, sink_, {spectrum_, bpm_}, inputs, width, height);
  }
  // Outer radius of spoke 0 in the most recent frame's rings batch.
  double pulseRadius() const {
    const auto rings =
        std::find_if(sink_.primitives.rbegin(), sink_.primitives.rend(),
                     [](const auto& p) { return p.primitive == render::Primitive::kLines; });
    const auto& spoke0 = rings->vertices.at(2 * 2048);
    return std::hypot(spoke0.x, spoke0.y);
  }

  render::DisplaySpectrum spectrum_{};
  std::atomic<int> bpm_{0};
  render::PictureState state_;
  RecordingSink sink_;
};

TEST_F(ComposeFrameTest, CentresEachFigureInItsOwnPushedFrameAndLeavesTheStackBalanced) {
  struct Size {
    float width, height;
  };
  for (const Size size : {Size{1280, 720}, Size{1001, 501}, Size{1, 1}}) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    sink_ = RecordingSink{};
    compose({100, 0.0f}, size.width, size.height);
    const float cx = size.width / 2, cy = size.height / 2;
    const std::vector<MatrixCall> expected = {
        {MatrixCall::kPush, 0, 0, 0, 0},  {MatrixCall::kTranslate, cx, cy, 0, 0},
        {MatrixCall::kScale, 1, 1, 0, 0}, {MatrixCall::kPop, 0, 0, 0, 1},
        {MatrixCall::kPush, 0, 0, 0, 1},  {MatrixCall::kTranslate, cx, cy, 0, 1},
        {MatrixCall::kScale, 1, 1, 0, 1}, {MatrixCall::kPop, 0, 0, 0, 2},
    };
    ASSERT_EQ(sink_.matrixCalls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto& got = sink_.matrixCalls[i];
      EXPECT_EQ(got.kind, expected[i].kind) << "call " << i;
      EXPECT_EQ(got.x, expected[i].x) << "call " << i;
      EXPECT_EQ(got.y, expected[i].y) << "call " << i;
      EXPECT_EQ(got.z, expected[i].z) << "call " << i;
      EXPECT_EQ(got.primitivesBefore, expected[i].primitivesBefore) << "call " << i;
    }
    EXPECT_EQ(sink_.matrixDepth, 0);
    EXPECT_EQ(sink_.maxMatrixDepth, 1);
    EXPECT_TRUE(sink_.faults.empty());
    ASSERT_EQ(sink_.primitives.size(), 2u);
    EXPECT_EQ(sink_.primitives[0].primitive, render::Primitive::kLines);
    EXPECT_EQ(sink_.primitives[1].primitive, render::Primitive::kLineLoop);
  }
}

TEST(FigureScale, TheSpanOfTheShorterSideGivesTheScaleAndZeroTheDesignsSize) {
  struct Case {
    float span, width, height;
    float expected;
  };
  const Case cases[] = {
      {0.0f, 1280, 720, 1.0f},        // the design: the window's pixels at any size
      {0.0f, 3840, 2160, 1.0f},
      {0.5f, 1280, 720, 0.6f},        // the usual reach, 300, spans 360 of 720
      {0.9f, 1280, 720, 1.08f},       // a video frame: 720 units high
      {0.9f, 720, 1280, 1.08f},       // portrait: the shorter side is the width
      {0.9f, 1920, 1080, 1.62f},      // the window fullscreen: pixels
      {1.5f, 1280, 720, 1.14f},       // never past kMaxSpan
  };
  for (const Case& c : cases) {
    render::Look look;
    look.span = c.span;
    EXPECT_FLOAT_EQ(render::figureScale(look, c.width, c.height), c.expected)
        << c.span << " of " << c.width << " x " << c.height;
  }
  EXPECT_EQ(render::figureScale(render::Look{}, 1280, 720), 1.0f) << "exactly 1: bit for bit";
}

TEST_F(ComposeFrameTest, TheSpanScalesBothFiguresAboutTheCentreAndNothingElse) {
  compose({100, 0.0f}, 1280, 720);
  const std::vector<MatrixCall> design = sink_.matrixCalls;
  sink_ = RecordingSink{};
  state_ = render::PictureState{};
  render::Look look;
  look.span = 0.5f;
  render::composeFrame(state_, sink_, {spectrum_, bpm_}, {100, 0.0f}, 1280, 720, look);
  ASSERT_EQ(sink_.matrixCalls.size(), design.size());
  for (std::size_t i = 0; i < design.size(); ++i) {
    const bool scaling = design[i].kind == MatrixCall::kScale;
    EXPECT_EQ(sink_.matrixCalls[i].x, scaling ? 0.6f : design[i].x) << "call " << i;
    EXPECT_EQ(sink_.matrixCalls[i].y, scaling ? 0.6f : design[i].y) << "call " << i;
    EXPECT_EQ(sink_.matrixCalls[i].z, design[i].z) << "call " << i;
  }
}

TEST_F(ComposeFrameTest, ThePushedLoudnessSwellsThatFramesPulseCircle) {
  // The host measures after a frame and pushes the level into the next one.
  struct Step {
    float loudnessLevel;
    double radius;
  };
  const Step steps[] = {{0.0f, 150.0}, {50.0f, 200.0}, {12.5f, 162.5}, {0.0f, 150.0}};
  for (const Step step : steps) {
    compose({40, step.loudnessLevel});
    EXPECT_NEAR(pulseRadius(), step.radius, 1e-3) << "loudness " << step.loudnessLevel;
  }
}

TEST_F(ComposeFrameTest, EachFigureGetsTheTimeSinceItsOwnPreviousStep) {
  bpm_ = 60;  // 0.0004 rad/ms for the rings, 0.0008 for the triangle
  // The first frame's deltas are the whole time since the host's clock started.
  compose({1234, 0.0f});
  // Ring 1 starts below its lower bound, so it turns round and climbs.
  EXPECT_NEAR(state_.rings.ringAngle1, 1.57 + 1234 * 0.0004, 1e-5);
  EXPECT_NEAR(state_.triangle.triangleAngle, -1234 * 0.0008, 1e-12);
  compose({1254, 0.0f});
  EXPECT_NEAR(state_.rings.ringAngle1, 1.57 + 1254 * 0.0004, 1e-5);
  EXPECT_NEAR(state_.triangle.triangleAngle, -1254 * 0.0008, 1e-12);
  EXPECT_EQ(state_.lastRingsTime, 1254);
  EXPECT_EQ(state_.lastTriangleTime, 1254);

  // Steps taken apart: the triangle's delta runs from its own previous step, not the rings'.
  render::stepRings(state_, sink_, {spectrum_, bpm_}, {1300, 0.0f});
  render::stepRings(state_, sink_, {spectrum_, bpm_}, {1320, 0.0f});
  render::stepTriangle(state_, sink_, {spectrum_, bpm_}, {1330, 0.0f});
  EXPECT_NEAR(state_.rings.ringAngle1, 1.57 + 1320 * 0.0004, 1e-5);
  EXPECT_NEAR(state_.triangle.triangleAngle, -1330 * 0.0008, 1e-12);
}

TEST_F(ComposeFrameTest, ManyFramesKeepTheStackBalancedAndEveryFrameComplete) {
  bpm_ = 120;
  for (int i = 0; i < 400; ++i) spectrum_[i] = 0.2f;
  render::ManualFrameHost host(20, 30.0f);
  for (int frame = 0; frame < 300; ++frame) compose(host.nextFrame());
  EXPECT_EQ(host.elapsedMs(), 6000);
  EXPECT_EQ(sink_.matrixDepth, 0);
  EXPECT_EQ(sink_.maxMatrixDepth, 1);
  EXPECT_TRUE(sink_.faults.empty());
  EXPECT_EQ(sink_.primitives.size(), 600u);
  EXPECT_NEAR(state_.triangle.triangleAngle, -6000 * 0.0016, 1e-9);
  EXPECT_NEAR(pulseRadius(), 180.0, 1e-3);
}

}  // namespace
