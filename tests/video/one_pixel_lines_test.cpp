// One-pixel lines drawn on the CPU against the same lines drawn by GL in the offscreen context
// (hard edges: the live window's pixels; and multisampled): the same pixels lit, line by line, for lines
// anywhere, with ends on whole pixels, on pixel borders (where GL's fill rule picks the row or
// column), at 45 degrees, and as a loop of many short segments (the tempo triangle's sides).
// GL snaps ends to 1/256 of a pixel and moves them to keep its rule at the ends; the few
// pixels where that differs from the exact rule are bounded, as measured.

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "render/figure_recording.h"
#include "render/pixel_projection.h"
#include "render/tempo_triangle.h"
#include "video/frame_drawer.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 144;

struct Line {
  float x0, y0, x1, y1;
};

// The two drawers, made once (a GL context takes a while), each drawing into a frame of its own.
class Drawers {
 public:
  explicit Drawers(int samples = 0) {
    video::DrawingSettings s;
    s.widthPx = kWidth;
    s.heightPx = kHeight;
    s.samples = samples;
    s.lineWidthUnits = 0;
    s.prepareContext = [] { render::applyPixelProjection(kWidth, kHeight, kWidth, kHeight); };
    std::string error;
    // A quarter's step of a multisampled pixel is 55 codes: one sample more or less is seen.
    tolerance_ = samples > 0 ? 27 : 2;
    cpu_ = video::makeCpuFrameDrawer(s, &error);
    gl_ = video::makeGlFrameDrawer(s, &error);
    EXPECT_TRUE(cpu_ && gl_) << error;
  }

  // Adds the pixels lit in one frame and not the other (luma apart by more than rounding), and
  // those lit by GL.
  void compare(const render::FigureRecording& figures, long* differing, long* lit) {
    ASSERT_TRUE(cpu_ && gl_);
    std::string error;
    video::DrawingTimes times;
    ASSERT_TRUE(cpu_->draw(figures, video::FrameLyrics{}, &cpuFrame_, &times, &error)) << error;
    ASSERT_TRUE(gl_->draw(figures, video::FrameLyrics{}, &glFrame_, &times, &error)) << error;
    const AVFrame& a = *cpuFrame_.avFrame();
    const AVFrame& b = *glFrame_.avFrame();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int p = a.data[0][y * a.linesize[0] + x];
        const int q = b.data[0][y * b.linesize[0] + x];
        *lit += q > 16;
        *differing += std::abs(p - q) > tolerance_;
      }
    }
  }

 private:
  std::unique_ptr<video::FrameDrawer> cpu_, gl_;
  int tolerance_ = 2;
  video::ConvertedFrame cpuFrame_, glFrame_;
};

TEST(OnePixelLines, LightThePixelsGlLights) {
  const auto whole = [](float v) { return std::round(v); };
  const struct {
    const char* name;
    std::function<Line(Line)> shape;  // from a random line
    long mostDiffering;               // over its 150 lines; measured 6, 0, 50, 1, 0, 1
  } cases[] = {
      {"anywhere", [](Line l) { return l; }, 15},
      {"ends on pixel corners",
       [&](Line l) { return Line{whole(l.x0), whole(l.y0), whole(l.x1), whole(l.y1)}; }, 3},
      {"ends on pixel centres",
       [&](Line l) {
         return Line{whole(l.x0) + 0.5f, whole(l.y0) + 0.5f, whole(l.x1) + 0.5f, whole(l.y1) + 0.5f};
       },
       100},
      {"level on a row border", [&](Line l) { return Line{l.x0, whole(l.y0), l.x1, whole(l.y0)}; }, 4},
      {"upright on a column border",
       [&](Line l) { return Line{whole(l.x0), l.y0, whole(l.x0), l.y1}; }, 4},
      {"at 45 degrees", [](Line l) { return Line{l.x0, l.y0, l.x1, l.y0 + (l.x1 - l.x0)}; }, 4},
  };
  Drawers drawers;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(2, kWidth - 2), down(2, kHeight - 2);
    long differing = 0, lit = 0;
    for (int i = 0; i < 150; ++i) {
      const Line l = c.shape({across(random), down(random), across(random), down(random)});
      render::FigureRecording figures;
      figures.begin(render::Primitive::kLines);
      figures.color(1, 1, 1, 1);
      figures.vertex(l.x0, l.y0);
      figures.vertex(l.x1, l.y1);
      figures.end();
      drawers.compare(figures, &differing, &lit);
    }
    EXPECT_GT(lit, 150 * 20);
    EXPECT_LE(differing, c.mostDiffering) << "of " << lit << " pixels lit by GL";
  }
}

TEST(OnePixelLines, ALoopOfShortSegmentsKeepsEachSegmentsEnds) {
  // Triangles about the centre with their sides as a vertex a column (render::plotLine), in
  // two colours, as the tempo triangle sends them: GL decides every segment's end pixels, so
  // merging a side's segments into one would light other pixels on the way.
  Drawers drawers;
  long differing = 0, lit = 0;
  for (int turn = 0; turn < 24; ++turn) {
    const double angle = turn * 0.2618 + 0.1;
    const int cx = 128, cy = 72;
    const auto s = static_cast<int>(cy + 60 * std::sin(angle));
    const auto c = static_cast<int>(cx + 60 * std::cos(angle));
    render::FigureRecording figures;
    figures.begin(render::Primitive::kLineLoop);
    figures.color(1.0f, 0.6f, 1.0f, 1.0f);
    render::plotLine(figures, s, c, cx, cy);
    figures.color(0.2f, 0.6f, 1.0f, 1.0f);
    render::plotLine(figures, s, cy, c, cx);
    render::plotLine(figures, cy, cx, s, c);
    figures.end();
    drawers.compare(figures, &differing, &lit);
  }
  EXPECT_GT(lit, 24 * 100);
  EXPECT_LE(differing, 45) << "of " << lit << " pixels lit by GL";  // measured 34; merged 60
}

TEST(OnePixelLines, MultisampledCoverGlsSamples) {
  // GL's multisampled line: a rectangle one pixel wide without caps; each pixel takes the
  // share of its 4 samples inside. llvmpipe loses the samples below its 64-pixel tile rows'
  // borders when a line lies within half a pixel of one, so the lines here keep clear of them
  // (this frame's rows 16 and 80 are such borders).
  Drawers drawers(4);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> across(2, kWidth - 2), down(20, 76);
  long differing = 0, lit = 0;
  for (int i = 0; i < 150; ++i) {
    render::FigureRecording figures;
    figures.begin(render::Primitive::kLines);
    figures.color(1, 1, 1, 1);
    const float y0 = down(random), y1 = down(random);
    const float x0 = across(random), x1 = across(random);
    figures.vertex(x0, y0);
    figures.vertex(x1, i % 3 == 0 ? y0 : y1);  // a third of them level
    figures.end();
    drawers.compare(figures, &differing, &lit);
  }
  EXPECT_GT(lit, 150 * 20);
  EXPECT_LE(differing, 55) << "of " << lit << " pixels lit by GL";  // measured 42
}

}  // namespace
