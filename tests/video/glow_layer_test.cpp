// The glow: light about a line, falling off with distance, in the line's colour, added to what
// lies there; nothing far away, nothing without lines.

#include "video/glow_layer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Frame {
  int widthPx = 320, heightPx = 180;
  std::vector<std::uint8_t> y, u, v;
  Frame() : y(320 * 180, 16), u(160 * 90, 128), v(160 * 90, 128) {}
  video::YuvPlanes planes() {
    return {y.data(), u.data(), v.data(), widthPx, widthPx / 2, widthPx, heightPx};
  }
  int lumaAt(int x, int row) const { return y[static_cast<std::size_t>(row) * widthPx + x]; }
};

void drawLine(video::GlowLayer& glow, float red, float green, float blue) {
  glow.clear();
  glow.begin(render::Primitive::kLines);
  glow.color(red, green, blue, 1.0f);
  glow.vertex(100, 90);
  glow.vertex(220, 90);
  glow.end();
}

TEST(GlowLayer, LightFallsOffAboutTheLineInItsColour) {
  video::GlowLayer glow(320, 180, 1.0f, 12.0f, 1.0f);
  Frame frame;
  drawLine(glow, 1.0f, 0.0f, 0.0f);
  glow.addTo(frame.planes());
  EXPECT_GT(frame.lumaAt(160, 90), 20) << "lit on the line";
  EXPECT_GT(frame.lumaAt(160, 90), frame.lumaAt(160, 98)) << "fainter further off";
  EXPECT_GT(frame.lumaAt(160, 98), 16) << "lit beside the line";
  EXPECT_EQ(frame.lumaAt(160, 90 - 40), 16) << "nothing far away";
  EXPECT_EQ(frame.lumaAt(20, 90), 16) << "nothing beyond the line's ends";
  EXPECT_GT(frame.v[45 * 160 + 80], 128) << "red light: Cr rises";
  // Above and below alike: the blur is centred.
  EXPECT_NEAR(frame.lumaAt(160, 84), frame.lumaAt(160, 96), 1);

  // Added, not painted: over a grey frame the light brightens it.
  Frame grey;
  std::fill(grey.y.begin(), grey.y.end(), 100);
  drawLine(glow, 1.0f, 0.0f, 0.0f);
  glow.addTo(grey.planes());
  EXPECT_GT(grey.lumaAt(160, 90), 100);
  EXPECT_EQ(grey.lumaAt(160, 40), 100);
}

TEST(GlowLayer, NoLinesNoLightAndEachFrameForgetsTheLast) {
  video::GlowLayer glow(320, 180, 1.0f, 12.0f, 1.0f);
  Frame frame;
  drawLine(glow, 0.0f, 1.0f, 0.0f);
  glow.clear();  // the next frame draws nothing
  glow.addTo(frame.planes());
  EXPECT_EQ(frame.y, std::vector<std::uint8_t>(320 * 180, 16));
  EXPECT_EQ(frame.u, std::vector<std::uint8_t>(160 * 90, 128));
}

}  // namespace
