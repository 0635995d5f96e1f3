// A track's session: its frames draw what its own analysis published.

#include "analysis/visual_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/spectrum_smoothing.h"
#include "tests/support/direct_source.h"
#include "tests/support/recording_sink.h"

namespace {

// Outer end of ring 1's line i in a frame's rings batch, as a radius.
double ringLineRadius(const test_support::RecordedPrimitive& rings, int i) {
  const auto& outer = rings.vertices.at(2 * static_cast<std::size_t>(i) + 1);
  return std::hypot(outer.x, outer.y);
}

TEST(VisualSession, FramesDrawTheSpectrumAndTempoOfTheirOwnSession) {
  test_support::DirectSource playing, other;
  playing.length = other.length = 1u << 20;
  for (int k = 0; k < beat::kSpectrumValues; ++k) {
    playing.spectrum[k] = 0.1f + 0.01f * static_cast<float>(k % 7);
  }
  analysis::VisualSession session(playing, {});
  analysis::VisualSession otherSession(other, {});
  session.analysis.tempoList.append(90);
  session.analysis.tempoList.append(90);
  session.analysis.runPass();
  otherSession.analysis.runPass();
  ASSERT_EQ(session.analysis.currentBpm.load(), 90);

  std::vector<float> smoothed(analysis::kSmoothedValues);
  analysis::smoothSpectrum(playing.spectrum.data(), smoothed.data());
  test_support::RecordingSink sink;
  render::ManualFrameHost host(20);
  session.composeFrame(sink, host.nextFrame(), 1280, 720);
  ASSERT_EQ(sink.primitives.size(), 2u);
  for (const int i : {0, 1, 100, 1023}) {
    EXPECT_NEAR(ringLineRadius(sink.primitives[0], i), 200.0 + 600.0 * smoothed[i], 1e-3)
        << "line " << i;
  }
  // 20 ms at 90 BPM: the triangle turned by 20 x 0.0008 x 1.5 radians.
  EXPECT_NEAR(session.picture.triangle.triangleAngle, -0.024, 1e-12);

  test_support::RecordingSink otherSink;
  otherSession.composeFrame(otherSink, {20, 0.0f}, 1280, 720);
  EXPECT_NEAR(ringLineRadius(otherSink.primitives[0], 0), 200.0, 1e-3)
      << "another track's spectrum";
  EXPECT_EQ(otherSession.picture.triangle.triangleAngle, 0.0) << "another track's tempo";
}

}  // namespace
