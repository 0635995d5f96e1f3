// Frames with alpha drawn on the CPU against the same figures drawn in the offscreen GL
// context and converted: the two rasterise edges differently (coverage against 4 samples),
// so they are compared by what a viewer sees, the frame laid over black and the alpha, within
// measured bounds; and the CPU's edges keep their line's colour (straight alpha), not a
// darker one.

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "render/figure_recording.h"
#include "render/pixel_projection.h"
#include "video/frame_drawer.h"
#include "video/frame_overlay.h"
#include "video/yuv_planes.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 144;
constexpr float kLineUnits = 3.0f;

// Spokes of three colours about the centre (crossing each other near it), a white line, a
// shaded one and a closed loop: every angle, overlaps and ends.
render::FigureRecording figures() {
  render::FigureRecording r;
  const float colours[3][3] = {{1.0f, 0.1f, 0.0f}, {0.0f, 0.1f, 1.0f}, {0.8f, 0.5f, 0.0f}};
  r.begin(render::Primitive::kLines);
  for (int i = 0; i < 24; ++i) {
    const float* c = colours[i % 3];
    r.color(c[0], c[1], c[2], 1.0f);
    const double angle = i * 3.14159265358979 / 12 + 0.05;
    r.vertex(128.0f + 8.0f * static_cast<float>(std::cos(angle)),
             72.0f + 8.0f * static_cast<float>(std::sin(angle)));
    r.vertex(128.0f + 60.0f * static_cast<float>(std::cos(angle)),
             72.0f + 60.0f * static_cast<float>(std::sin(angle)));
  }
  r.color(1.0f, 1.0f, 1.0f, 1.0f);
  r.vertex(10.5f, 130.0f);
  r.vertex(60.0f, 118.25f);
  r.vertex(70.0f, 130.0f);
  r.color(1.0f, 0.2f, 0.8f, 1.0f);
  r.vertex(120.0f, 112.0f);
  r.end();
  r.begin(render::Primitive::kLineLoop);
  r.color(0.0f, 0.5f, 0.5f, 1.0f);
  r.vertex(200.0f, 20.0f);
  r.vertex(240.0f, 60.0f);
  r.vertex(180.0f, 70.0f);
  r.end();
  return r;
}

// A title-like image: an opaque white block with a half-transparent rim, premultiplied.
video::FrameOverlay overlay() {
  video::FrameOverlay o;
  video::OverlayImage& t = o.title;
  t.xPx = 12;
  t.yPx = 10;
  t.widthPx = 40;
  t.heightPx = 16;
  for (int y = 0; y < t.heightPx; ++y) {
    for (int x = 0; x < t.widthPx; ++x) {
      const bool rim = x < 3 || y < 3 || x >= t.widthPx - 3 || y >= t.heightPx - 3;
      const std::uint8_t a = rim ? 128 : 255;
      t.rgba.insert(t.rgba.end(), {a, a, a, a});
    }
  }
  return o;
}

// A drawn frame's pixel as 8-bit codes (10-bit ones scaled), its chroma at its block.
struct Pixel {
  double y, u, v, a;
};
Pixel pixelAt(const AVFrame& f, int x, int y) {
  if (f.format == AV_PIX_FMT_YUVA444P10LE) {
    const auto at = [&](int plane) {
      return reinterpret_cast<const std::uint16_t*>(f.data[plane] + y * f.linesize[plane])[x];
    };
    return {at(0) / 4.0, at(1) / 4.0, at(2) / 4.0, at(3) * 255.0 / 1023.0};
  }
  return {static_cast<double>(f.data[0][y * f.linesize[0] + x]),
          static_cast<double>(f.data[1][y / 2 * f.linesize[1] + x / 2]),
          static_cast<double>(f.data[2][y / 2 * f.linesize[2] + x / 2]),
          f.data[3] ? static_cast<double>(f.data[3][y * f.linesize[3] + x]) : 255.0};
}

struct Drawn {
  std::unique_ptr<video::ConvertedFrame> frame = std::make_unique<video::ConvertedFrame>();
  std::string renderer;
};

Drawn draw(bool onCpu, video::FrameFormat format, render::Rgba background,
           const video::FrameOverlay& over) {
  video::DrawingSettings s;
  s.widthPx = kWidth;
  s.heightPx = kHeight;
  s.samples = 4;
  s.lineWidthUnits = kLineUnits;
  s.background = background;
  s.format = format;
  s.overlay = &over;
  s.prepareContext = [] { render::applyPixelProjection(kWidth, kHeight, kWidth, kHeight); };
  std::string error;
  std::unique_ptr<video::FrameDrawer> drawer =
      onCpu ? video::makeCpuFrameDrawer(s, &error) : video::makeGlFrameDrawer(s, &error);
  Drawn drawn;
  if (!drawer) {
    ADD_FAILURE() << error;
    return drawn;
  }
  drawn.renderer = drawer->renderer();
  video::DrawingTimes times;
  EXPECT_TRUE(drawer->draw(figures(), video::FrameLyrics{}, drawn.frame.get(), &times, &error))
      << error;
  return drawn;
}

TEST(AlphaDrawing, TheCpuFramesLookAsTheGlOnesWithinTheirEdgesDifference) {
  const video::FrameOverlay over = overlay();
  // Bounds about 1.3 times what was measured (in codes a pixel: alpha 0, 1.73, 1.73; shown
  // 1.18, 2.33, 1.42; off by more than 48: 0, 1.4 %, 0.6 %). The opaque frames are the
  // difference long taken for H.264; with alpha, an edge's alpha is its coverage (GL: a
  // quarter's step of 4 samples) and a 4:2:0 block's chroma its pixels' alpha-weighted mean
  // (GL's conversion: their plain mean, counting transparent pixels grey).
  const struct {
    video::FrameFormat format;
    float alpha;
    const char* name;
    double alphaMean, shownMean, farShare;
  } cases[] = {{video::FrameFormat::kYuv420, 1, "opaque yuv420p", 0.01, 1.5, 0.001},
               {video::FrameFormat::kYuva420, 0, "VP9's yuva420p", 2.3, 3.0, 0.018},
               {video::FrameFormat::kYuva444Deep, 0, "ProRes' yuva444p10", 2.3, 1.9, 0.009}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn cpu = draw(true, c.format, {0, 0, 0, c.alpha}, over);
    const Drawn gl = draw(false, c.format, {0, 0, 0, c.alpha}, over);
    ASSERT_TRUE(cpu.frame->avFrame() && gl.frame->avFrame());
    const AVFrame& a = *cpu.frame->avFrame();
    const AVFrame& b = *gl.frame->avFrame();
    ASSERT_EQ(a.format, b.format);
    double alphaSum = 0, shownSum = 0;
    int far = 0, drawnPixels = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Pixel p = pixelAt(a, x, y);
        const Pixel q = pixelAt(b, x, y);
        // Over black: luma above black and chroma about its middle, times alpha.
        const double shownP = (p.y - 16) * p.a / 255, shownQ = (q.y - 16) * q.a / 255;
        const double dAlpha = std::abs(p.a - q.a);
        const double dShown = std::abs(shownP - shownQ) +
                              std::abs((p.u - 128) * p.a - (q.u - 128) * q.a) / 255 +
                              std::abs((p.v - 128) * p.a - (q.v - 128) * q.a) / 255;
        alphaSum += dAlpha;
        shownSum += dShown;
        if (dAlpha > 48 || dShown > 48) ++far;
        if (p.a > 0 || q.a > 0) ++drawnPixels;
      }
    }
    const double pixels = kWidth * kHeight;
    EXPECT_GT(drawnPixels, 2000);  // the figures are there in both
    EXPECT_LT(alphaSum / pixels, c.alphaMean);
    EXPECT_LT(shownSum / pixels, c.shownMean);
    EXPECT_LT(far / pixels, c.farShare);
    std::printf("%s: alpha |diff| mean %.3f, shown |diff| mean %.3f, off by > 48: %.2f %%\n",
                c.name, alphaSum / pixels, shownSum / pixels, 100.0 * far / pixels);
  }
}

TEST(AlphaDrawing, EdgesKeepTheirLinesColourAndOpaqueFramesStayOpaque) {
  const video::FrameOverlay none;
  for (const video::FrameFormat format :
       {video::FrameFormat::kYuva420, video::FrameFormat::kYuva444Deep}) {
    SCOPED_TRACE(format == video::FrameFormat::kYuva420 ? "yuva420p" : "yuva444p10");
    const Drawn clear = draw(true, format, {0, 0, 0, 0}, none);
    ASSERT_TRUE(clear.frame->avFrame());
    const AVFrame& f = *clear.frame->avFrame();
    // The white line, alone in the bottom left corner: the pixels of its edge, partly
    // covered, keep white's luma however little they are covered.
    const video::YuvColour white = video::yuvFor(255, 255, 255);
    int edges = 0, transparent = 0;
    for (int y = 112; y < kHeight; ++y) {
      for (int x = 0; x < 64; ++x) {
        const Pixel p = pixelAt(f, x, y);
        if (p.a == 0) {
          ++transparent;
          EXPECT_EQ(p.y, 16) << x << "," << y;  // black where nothing is
        } else if (p.a >= 64 && p.a <= 192) {
          ++edges;
          EXPECT_NEAR(p.y, white.y, 6) << x << "," << y << " alpha " << p.a;
        }
      }
    }
    EXPECT_GT(edges, 20);
    EXPECT_GT(transparent, 500);
    // An opaque background: alpha full everywhere, the figures over it.
    const Drawn opaque = draw(true, format, {0, 0, 0, 1}, none);
    ASSERT_TRUE(opaque.frame->avFrame());
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) ASSERT_EQ(pixelAt(*opaque.frame->avFrame(), x, y).a, 255);
    }
  }
}

}  // namespace
