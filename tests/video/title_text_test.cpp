// The title's place: inside the frame, outside the circle the figures reach, at every shape,
// however long the text (it is cut short instead); and drawn, not an empty box.

#include "video/title_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct ShapeCase {
  const char* name;
  int widthPx, heightPx;
};

class TitlePlace : public testing::TestWithParam<ShapeCase> {};

TEST_P(TitlePlace, StaysInTheFrameAndOutOfTheFiguresReach) {
  const ShapeCase& c = GetParam();
  const video::FrameShape shape = video::frameShapeFor(c.widthPx, c.heightPx);
  for (const std::string& text :
       {std::string("Ἀρτίστ — Ringsång"),
        std::string("A title far longer than any frame is wide, on and on, ") +
            "ギターとベース, and more words after that still"}) {
    video::OverlayImage title;
    std::string error;
    ASSERT_TRUE(video::layOutTitle(text, c.widthPx, c.heightPx, shape, &title, &error)) << error;
    EXPECT_GE(title.xPx, 0);
    EXPECT_GE(title.yPx, 0);
    EXPECT_LE(title.xPx + title.widthPx, c.widthPx);
    EXPECT_LE(title.yPx + title.heightPx, c.heightPx);
    const double reachPx = video::kFigureReachUnits * shape.pixelsPerUnit;
    for (const int x : {title.xPx, title.xPx + title.widthPx}) {
      for (const int y : {title.yPx, title.yPx + title.heightPx}) {
        EXPECT_GE(std::hypot(x - c.widthPx / 2.0, y - c.heightPx / 2.0), reachPx - 1)
            << text << ": corner " << x << "," << y;
      }
    }
    // The glyphs' white: opaque pixels of full brightness, some of them.
    long white = 0;
    for (std::size_t i = 0; i + 3 < title.rgba.size(); i += 4) {
      white += title.rgba[i] == 255 && title.rgba[i + 3] == 255;
    }
    EXPECT_GT(white, 5) << text;
    // Scaled with the figures: a line of text a twentieth or so of the short side high.
    EXPECT_GT(title.heightPx, 20 * shape.pixelsPerUnit) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, TitlePlace,
                         testing::Values(ShapeCase{"landscape", 1280, 720},
                                         ShapeCase{"square", 1080, 1080},
                                         ShapeCase{"vertical", 1080, 1920},
                                         ShapeCase{"uhd", 3840, 2160},
                                         ShapeCase{"small", 320, 180}),
                         [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

}  // namespace
