// The title's place and size: inside the frame, outside the circle the figures usually reach, at
// every shape; title and artist whole and large while the frame has room, cut short only where
// it has none; in the colours asked for, outlined; no character without a glyph.

#include "video/title_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "render/look.h"
#include "video/frame_shape.h"

namespace {

struct ShapeCase {
  const char* name;
  int widthPx, heightPx;
  float span;             // the figures' size, as --scale gives it; 0: the design's
  double leastLine;       // the title line's height, a fraction of the frame's, at least
};

// The distance from the frame's centre to the nearest point of the box.
double nearestDistance(const video::OverlayImage& box, int widthPx, int heightPx) {
  const double cx = widthPx / 2.0, cy = heightPx / 2.0;
  const double dx = std::max({box.xPx - cx, 0.0, cx - (box.xPx + box.widthPx)});
  const double dy = std::max({box.yPx - cy, 0.0, cy - (box.yPx + box.heightPx)});
  return std::hypot(dx, dy);
}

long pixelsOf(const video::OverlayImage& image, render::Rgba colour) {
  long count = 0;
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    count += image.rgba[i + 3] == 255 && image.rgba[i] == std::lround(colour.red * 255) &&
             image.rgba[i + 1] == std::lround(colour.green * 255) &&
             image.rgba[i + 2] == std::lround(colour.blue * 255);
  }
  return count;
}

class TitlePlace : public testing::TestWithParam<ShapeCase> {};

TEST_P(TitlePlace, WholeLargeAndClearOfTheFigures) {
  const ShapeCase& c = GetParam();
  render::Look look;
  look.span = c.span;
  const double reachPx = video::figureReachPx(video::frameShapeFor(c.widthPx, c.heightPx), look);
  const render::Rgba fill{1.0f, 0.8f, 0.2f, 1.0f};
  const render::Rgba outline{0.0f, 0.0f, 0.4f, 1.0f};
  const video::TitleLines songs[] = {
      {"Spunky Race \u2014 Extreme Tux Racer", "The Tux Racer Band"},
      {"ギターとベースの夜", "Ἀρτίστ Ringsång"},
      {"Only a title", ""},
  };
  for (const video::TitleLines& song : songs) {
    SCOPED_TRACE(song.title);
    video::OverlayImage title;
    std::string error;
    video::TitleFit fit;
    ASSERT_TRUE(video::layOutTitle(song, c.widthPx, c.heightPx, reachPx, fill, outline, &title,
                                   &error, &fit))
        << error;
    EXPECT_GE(title.xPx, 0);
    EXPECT_GE(title.yPx, 0);
    EXPECT_LE(title.xPx + title.widthPx, c.widthPx);
    EXPECT_LE(title.yPx + title.heightPx, c.heightPx);
    EXPECT_GE(nearestDistance(title, c.widthPx, c.heightPx), reachPx - 1);
    EXPECT_FALSE(fit.cut);
    EXPECT_GE(fit.titleLinePx, c.leastLine * c.heightPx);
    EXPECT_LE(fit.titleLinePx, video::kLargestTitleHeight * c.heightPx + 0.5);
    EXPECT_EQ(fit.missingGlyphs, 0) << "a font for every script (fonts-noto-cjk)";
    // The letters in the fill, the outline around them.
    EXPECT_GT(pixelsOf(title, fill), 50);
    EXPECT_GT(pixelsOf(title, outline), 50);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TitlePlace,
    testing::Values(ShapeCase{"landscape", 1280, 720, 0.0f, 0.06},
                    ShapeCase{"fullhd", 1920, 1080, 0.0f, 0.06},
                    ShapeCase{"vertical", 1080, 1920, 0.0f, 0.06},
                    ShapeCase{"square", 1080, 1080, 0.0f, 0.025},
                    ShapeCase{"squareSmallerFigures", 1080, 1080, 0.7f, 0.04},
                    ShapeCase{"largeFigures", 1280, 720, 0.95f, 0.025},
                    ShapeCase{"uhd", 3840, 2160, 0.0f, 0.06}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

TEST(TitleText, CutShortOnlyWhereNoRoomIsLeftAndEmptyRefused) {
  const render::Rgba white{1, 1, 1, 1}, black{0, 0, 0, 1};
  video::OverlayImage title;
  std::string error;
  video::TitleFit fit;
  const std::string endless(400, 'W');
  ASSERT_TRUE(video::layOutTitle({endless, ""}, 1280, 720, 300, white, black, &title, &error, &fit))
      << error;
  EXPECT_TRUE(fit.cut);
  EXPECT_LE(title.xPx + title.widthPx, 1280);
  EXPECT_FALSE(video::layOutTitle({"", ""}, 1280, 720, 300, white, black, &title, &error));
  EXPECT_EQ(error, "the title is empty");
}

TEST(TitleText, TheBoxesStayInTheMarginsAndOutOfTheCircle) {
  struct Case {
    int widthPx, heightPx;
    double radiusPx;
    bool band;  // a band above the circle across the frame
  };
  const Case cases[] = {{1280, 720, 300, false}, {1080, 1920, 450, true}, {1080, 1080, 300, true},
                        {1280, 720, 400, false}};
  for (const Case& c : cases) {
    const std::vector<video::TextBox> boxes = video::titleBoxes(c.widthPx, c.heightPx, c.radiusPx);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front().centred, c.band) << c.widthPx << "x" << c.heightPx;
    for (const video::TextBox& box : boxes) {
      video::OverlayImage asImage;
      asImage.xPx = box.xPx;
      asImage.yPx = box.yPx;
      asImage.widthPx = box.widthPx;
      asImage.heightPx = box.heightPx;
      EXPECT_GE(nearestDistance(asImage, c.widthPx, c.heightPx), c.radiusPx - 1);
      EXPECT_GT(box.xPx, 0);
      EXPECT_LT(box.xPx + box.widthPx, c.widthPx);
    }
  }
}

}  // namespace

namespace {

// Where a frame leaves the title no room at the figures' own size (square), the figures are
// brought down just enough for title and artist at 6 % or more; where it has room, not at all.
TEST(TitleText, TheFiguresMakeRoomForALargeTitleOnlyWhereThereIsNone) {
  const double design = 2 * render::kUsualReachUnits / video::kShortSideUnits;
  const video::TitleLines songs[] = {
      {"Spunky Race \u2014 Extreme Tux Racer", "The Tux Racer Band"},
      {"ギターとベースの夜", "Ἀρτίστ Ringsång"},
      {"Only a title", ""},  // fits in a corner beside the figures
  };
  const struct {
    int width, height;
    bool shrinks;  // for the first two songs
  } frames[] = {{1080, 1080, true}, {540, 540, true}, {1080, 1920, false}};
  const auto lineAt = [](const video::TitleLines& song, int w, int h, double span) {
    video::OverlayImage image;
    std::string error;
    video::TitleFit fit;
    EXPECT_TRUE(video::layOutTitle(song, w, h, span * std::min(w, h) / 2, {1, 1, 1, 1},
                                   {0, 0, 0, 1}, &image, &error, &fit))
        << error;
    return fit.cut ? 0.0 : fit.titleLinePx / h;
  };
  for (const auto& f : frames) {
    for (const video::TitleLines& song : songs) {
      SCOPED_TRACE(std::to_string(f.width) + "x" + std::to_string(f.height) + " " + song.title);
      const double span = video::spanForTitle(song, f.width, f.height, design);
      EXPECT_GE(lineAt(song, f.width, f.height, span), video::kLargeTitleHeight);
      if (lineAt(song, f.width, f.height, design) >= video::kLargeTitleHeight) {
        EXPECT_EQ(span, design);
        continue;
      }
      EXPECT_TRUE(f.shrinks && song.artist.size() > 0) << "no room at the design's size";
      EXPECT_LT(span, design);
      EXPECT_GE(span, video::kLeastSpanForTitle);
      // The largest such span: 0.02 larger leaves the title less.
      if (span + 0.02 < design) {
        EXPECT_LT(lineAt(song, f.width, f.height, span + 0.02), video::kLargeTitleHeight);
      }
    }
  }
}

}  // namespace
