// The progress strip: on the bottom margin, clear of the figures' reach at every shape (the
// whole width where the rows below the figures are free, else beside them), its time text.

#include "video/progress_strip.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double distance(double x, double y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

TEST(ProgressStrip, OnTheBottomMarginAndClearOfTheFiguresAtEachShape) {
  const struct {
    int width, height;
    double reach;
    bool wholeWidth;  // the rows under the figures are free for the line and the time
  } cases[] = {
      {1280, 720, 300, false}, {1920, 1080, 450, false}, {1080, 1920, 450, true},
      {1080, 1080, 450, false}, {1080, 1080, 300, true},  {640, 360, 150, false},
  };
  for (const auto& c : cases) {
    for (const video::ProgressParts parts :
         {video::ProgressParts{true, false}, {false, true}, {true, true}}) {
      const video::PixelBox box = video::progressBoxFor(c.width, c.height, c.reach, parts);
      const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                               (parts.line ? " line" : "") + (parts.time ? " time" : "");
      const int margin = static_cast<int>(std::lround(0.033 * std::min(c.width, c.height)));
      EXPECT_EQ(box.yPx + box.heightPx, c.height - margin) << name;
      EXPECT_EQ(box.xPx + box.widthPx, c.width - margin) << name;
      EXPECT_GT(box.heightPx, 0) << name;
      if (parts.line && parts.time) {
        EXPECT_EQ(box.xPx == margin, c.wholeWidth) << name;
      }
      // The box's corner nearest the centre is outside the figures' circle.
      const double cx = c.width / 2.0;
      const double cy = c.height / 2.0;
      const double nearX = std::clamp(cx, static_cast<double>(box.xPx), static_cast<double>(box.xPx + box.widthPx));
      EXPECT_GE(distance(nearX, box.yPx, cx, cy), c.reach) << name;
    }
  }
  EXPECT_EQ(video::progressBoxFor(1280, 720, 300, {}).heightPx, 0);
  // The time above the line takes more rows than either alone.
  EXPECT_GT(video::progressBoxFor(1080, 1920, 450, {true, true}).heightPx,
            video::progressBoxFor(1080, 1920, 450, {false, true}).heightPx);
}

TEST(ProgressStrip, TheTimeAsMinutesAndSecondsOrHours) {
  const struct {
    std::int64_t elapsed, whole;
    const char* text;
  } cases[] = {
      {0, 200000, "0:00 / 3:20"},
      {65999, 200000, "1:05 / 3:20"},
      {600000, 754321, "10:00 / 12:34"},
      {3599999, 3600000, "0:59:59 / 1:00:00"},
      {-5, 1000, "0:00 / 0:01"},
  };
  for (const auto& c : cases) EXPECT_EQ(video::progressTimeText(c.elapsed, c.whole), c.text);
}

TEST(ProgressStrip, TheLineFillsWithTheFramesAndTheTimeChangesEachSecond) {
  video::ProgressTrack track(640, 360, 150, {true, true}, {1, 1, 1, 1}, {0, 0, 0, 1}, 2000, 25);
  std::string error;
  video::FrameLyrics first, second, last;
  ASSERT_TRUE(track.frame(0, &first, &error)) << error;
  ASSERT_TRUE(track.frame(24, &second, &error)) << error;
  ASSERT_TRUE(track.frame(25, &last, &error)) << error;
  ASSERT_TRUE(first.bar && first.time);
  EXPECT_EQ(first.barColumns, 0);
  EXPECT_NEAR(last.barColumns, first.bar->images.lit.widthPx / 2.0, 0.5);
  EXPECT_EQ(first.time, second.time) << "the same second's text is laid out once";
  EXPECT_NE(second.time, last.time);
  EXPECT_FALSE(first.current || first.next);
}

}  // namespace
