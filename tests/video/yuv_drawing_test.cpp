// Frames drawn on the CPU straight into YUV: the colours are what the GL path's conversion
// (swscale) gives for the same pixels, a line covers its rectangle's area at any angle, hard
// edges light exactly the pixels whose centres it holds, chroma takes the 2x2 block's mean
// coverage, and the overlays land as their RGBA would convert.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "video/frame_converter.h"
#include "video/yuv_figure_sink.h"
#include "video/yuv_overlay.h"

namespace {

constexpr double kPi = 3.14159265358979;

// A black frame of our own.
struct Frame {
  Frame(int w, int h)
      : width(w), height(h), y(static_cast<std::size_t>(w) * h, 16),
        u(static_cast<std::size_t>(w / 2) * (h / 2), 128), v(u.size(), 128) {}
  video::YuvPlanes planes() {
    return {y.data(), u.data(), v.data(), width, width / 2, width, height};
  }
  int lumaAt(int x, int row) const { return y[static_cast<std::size_t>(row) * width + x]; }
  int uAt(int bx, int by) const { return u[static_cast<std::size_t>(by) * (width / 2) + bx]; }
  // The luma drawn above black, in pixels of full colour (luma code - 16) / (full - 16).
  double coveredPixels(int fullLuma) const {
    double sum = 0;
    for (const std::uint8_t value : y) sum += value - 16;
    return sum / (fullLuma - 16);
  }
  int width, height;
  std::vector<std::uint8_t> y, u, v;
};

TEST(YuvColour, MatchesTheConversionOfTheGlPath) {
  // The oracle: swscale, as the GL path converts, on a frame of one colour.
  const struct {
    std::uint8_t r, g, b;
  } colours[] = {{204, 128, 0}, {255, 26, 0}, {0, 26, 255}, {255, 51, 204}, {255, 255, 255},
                 {0, 0, 0},     {0, 128, 128}, {255, 0, 255}, {17, 200, 90}};
  constexpr int kSize = 16;
  std::string error;
  std::unique_ptr<video::FrameConverter> converter =
      video::FrameConverter::create(kSize, kSize, &error);
  ASSERT_TRUE(converter) << error;
  for (const auto& c : colours) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < kSize * kSize; ++i) rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
    video::ConvertedFrame converted;
    ASSERT_TRUE(converter->convert(rgba.data(), &converted, &error)) << error;
    video::YuvPlanes planes;
    ASSERT_TRUE(converted.writablePlanes(kSize, kSize, &planes));
    const video::YuvColour ours = video::yuvFor(c.r, c.g, c.b);
    SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
    EXPECT_NEAR(ours.y, planes.y[5 * planes.yStride + 5], 1);
    EXPECT_NEAR(ours.u, planes.u[2 * planes.chromaStride + 2], 1);
    EXPECT_NEAR(ours.v, planes.v[2 * planes.chromaStride + 2], 1);
  }
  // A figure's float colour is first stored in 8 bits, as GL stores it: 0.1 x 255 = 25.5 -> 26.
  const video::YuvColour red = video::yuvForColour(1.0f, 0.1f, 0.0f);
  const video::YuvColour stored = video::yuvFor(255, 26, 0);
  EXPECT_EQ(red.y, stored.y);
  EXPECT_EQ(red.u, stored.u);
}

void drawSegment(video::YuvFigureSink& sink, Frame& frame, float x1, float y1, float x2,
                 float y2) {
  sink.setTarget(frame.planes());
  sink.begin(render::Primitive::kLines);
  sink.color(1, 1, 1, 1);
  sink.vertex(x1, y1);
  sink.vertex(x2, y2);
  sink.end();
}

TEST(YuvFigureSink, ALineCoversItsRectangleAtEveryAngle) {
  // A 40 px segment 4 px wide with square ends covers 44 x 4 pixels, whatever its direction;
  // a segment of length 0 is a 4 x 4 square.
  constexpr int kWhite = 235;
  for (const bool antialias : {true, false}) {
    for (const double degrees : {0.0, 17.0, 30.0, 45.0, 60.0, 90.0, 123.0, 180.0, 271.0}) {
      for (const float length : {40.0f, 0.0f}) {
        Frame frame(128, 128);
        video::YuvFigureSink sink(1.0f, 4.0f, antialias);
        const auto dx = static_cast<float>(std::cos(degrees * kPi / 180) * length / 2);
        const auto dy = static_cast<float>(std::sin(degrees * kPi / 180) * length / 2);
        drawSegment(sink, frame, 64.3f - dx, 63.8f - dy, 64.3f + dx, 63.8f + dy);
        const double area = (length + 4.0) * 4.0;
        SCOPED_TRACE(testing::Message() << "antialias " << antialias << ", " << degrees
                                        << " degrees, length " << length);
        // Hard edges count whole pixels, which differ from the area along the edges.
        EXPECT_NEAR(frame.coveredPixels(kWhite), area, antialias ? 0.03 * area : 0.2 * area);
      }
    }
  }
}

TEST(YuvFigureSink, HardEdgesLightThePixelsWhoseCentresTheyHold) {
  // Horizontal, from x 10 to 30 at y 20, 4 wide: x 8..32, y 18..22, pixel centres inside.
  Frame frame(64, 64);
  video::YuvFigureSink sink(1.0f, 4.0f, false);
  drawSegment(sink, frame, 10, 20, 30, 20);
  for (int row = 0; row < 64; ++row) {
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= 8 && x < 32 && row >= 18 && row < 22;
      ASSERT_EQ(frame.lumaAt(x, row), inside ? 235 : 16) << x << "," << row;
    }
  }
}

TEST(YuvFigureSink, EdgesTakeTheirShareAndChromaTheBlocksMean) {
  // 2 wide along y = 21: rows 20 and 21 whole; 1.5 wide from y = 20.25: row 20 three quarters.
  Frame frame(64, 64);
  video::YuvFigureSink sink(1.0f, 1.5f, true);
  sink.setTarget(frame.planes());
  sink.begin(render::Primitive::kLines);
  sink.color(1.0f, 0.0f, 0.0f, 1.0f);  // red: chroma V far from grey's
  sink.vertex(10, 21.0f);
  sink.vertex(30, 21.0f);
  sink.end();
  const video::YuvColour red = video::yuvFor(255, 0, 0);
  // Rows 20.25..21.75: row 20 and row 21 three quarters each, nothing above or below.
  EXPECT_EQ(frame.lumaAt(20, 19), 16);
  EXPECT_NEAR(frame.lumaAt(20, 20), 16 + 0.75 * (red.y - 16), 1);
  EXPECT_NEAR(frame.lumaAt(20, 21), 16 + 0.75 * (red.y - 16), 1);
  EXPECT_EQ(frame.lumaAt(20, 22), 16);
  // The block of rows 20-21 is three quarters covered.
  EXPECT_NEAR(frame.v[static_cast<std::size_t>(10) * 32 + 10], 128 + 0.75 * (red.v - 128), 1);
  EXPECT_EQ(frame.uAt(10, 9), 128);
}

TEST(YuvFigureSink, FollowsTheMatrixStackAndClosesLoops) {
  // A loop of three points drawn translated by (20, 10) and scaled by 2 inside a push, then a
  // line after the pop at the untransformed place.
  Frame frame(128, 128);
  video::YuvFigureSink sink(1.0f, 2.0f, false);
  sink.setTarget(frame.planes());
  sink.pushMatrix();
  sink.translate(20, 10, 0);
  sink.scale(2, 2, 0);
  sink.begin(render::Primitive::kLineLoop);
  sink.vertex(5, 5);
  sink.vertex(25, 5);
  sink.vertex(25, 25);
  sink.end();
  sink.popMatrix();
  sink.begin(render::Primitive::kLines);
  sink.vertex(100, 120);
  sink.vertex(120, 120);
  sink.end();
  // Loop corners at (30, 20), (70, 20), (70, 60); the width doubles with the scale (4 px).
  EXPECT_EQ(frame.lumaAt(50, 20), 235);  // first side
  EXPECT_EQ(frame.lumaAt(70, 40), 235);  // second side
  EXPECT_EQ(frame.lumaAt(50, 40), 235);  // the closing side, from (70, 60) back to (30, 20)
  EXPECT_EQ(frame.lumaAt(50, 23), 16);   // 4 px wide: rows 18..21 only
  EXPECT_EQ(frame.lumaAt(110, 118), 16);  // 2 px wide after the pop: rows 119 and 120
  EXPECT_EQ(frame.lumaAt(110, 119), 235);
  EXPECT_EQ(frame.lumaAt(110, 120), 235);
  EXPECT_EQ(frame.lumaAt(110, 121), 16);
}

TEST(YuvFigureSink, DrawsALoopsStraightRunsOnce) {
  // The triangle's sides come as a vertex per unit: drawn as one rectangle, their antialiased
  // edges take the coverage of one line, not the sum of fifty overlapping squares'.
  Frame loop(128, 128);
  video::YuvFigureSink sink(1.0f, 4.0f, true);
  sink.setTarget(loop.planes());
  sink.begin(render::Primitive::kLineLoop);
  for (int x = 10; x <= 60; ++x) sink.vertex(static_cast<float>(x), 20.3f);
  sink.vertex(60, 100.3f);
  sink.vertex(10, 100.3f);
  sink.end();
  Frame line(128, 128);
  video::YuvFigureSink lineSink(1.0f, 4.0f, true);
  drawSegment(lineSink, line, 10, 20.3f, 60, 20.3f);
  for (int row = 15; row < 26; ++row) {
    for (int x = 20; x < 50; ++x) ASSERT_EQ(loop.lumaAt(x, row), line.lumaAt(x, row)) << x << "," << row;
  }
}

TEST(YuvFigureSink, ShadesALineFromItsStartsColourToItsEnds) {
  Frame frame(128, 16);
  video::YuvFigureSink sink(1.0f, 4.0f, false);
  sink.setTarget(frame.planes());
  sink.begin(render::Primitive::kLines);
  sink.color(0, 0, 1, 1);
  sink.vertex(10, 8);
  sink.color(1, 1, 1, 1);
  sink.vertex(110, 8);
  sink.end();
  const int blue = video::yuvFor(0, 0, 255).y;
  EXPECT_NEAR(frame.lumaAt(10, 8), blue, 1);
  // Pixel 60's centre is (60.5 - 10) / 100 of the way.
  EXPECT_NEAR(frame.lumaAt(60, 8), blue + 0.505 * (235 - blue), 1);
  EXPECT_NEAR(frame.lumaAt(109, 8), 235, 3);
}

TEST(YuvOverlay, BackgroundUnderAndTitleBlendedOver) {
  video::FrameOverlay overlay;
  overlay.background = {0, 0, 8, 8, std::vector<std::uint8_t>(8 * 8 * 4)};
  for (int i = 0; i < 64; ++i) {
    std::uint8_t* p = &overlay.background.rgba[static_cast<std::size_t>(i) * 4];
    p[0] = 204, p[1] = 128, p[2] = 0, p[3] = 255;
  }
  // A title of two pixels at (3, 5): white opaque, then white at half alpha (premultiplied).
  overlay.title = {3, 5, 2, 1, {255, 255, 255, 255, 128, 128, 128, 128}};
  Frame frame(8, 8);
  const video::YuvOverlay yuv(overlay, 8, 8);
  yuv.drawUnder(frame.planes());
  const video::YuvColour orange = video::yuvFor(204, 128, 0);
  EXPECT_EQ(frame.lumaAt(0, 0), orange.y);
  EXPECT_EQ(frame.uAt(3, 3), orange.u);
  yuv.drawOver(frame.planes());
  EXPECT_EQ(frame.lumaAt(3, 5), 235);
  EXPECT_NEAR(frame.lumaAt(4, 5), 16 + 0.5 * 219 + 0.5 * (orange.y - 16), 1);
  EXPECT_EQ(frame.lumaAt(5, 5), orange.y);
  EXPECT_EQ(frame.lumaAt(3, 4), orange.y);
  // Without a background the frame starts black.
  const video::YuvOverlay none(video::FrameOverlay{}, 8, 8);
  Frame other(8, 8);
  other.y.assign(other.y.size(), 99);
  none.drawUnder(other.planes());
  EXPECT_EQ(other.lumaAt(7, 7), 16);
  EXPECT_EQ(other.uAt(3, 3), 128);
}

}  // namespace
