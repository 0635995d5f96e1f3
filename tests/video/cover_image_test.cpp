// The cover: round in the frame's middle, the picture inside its circle, the background
// outside it, an antialiased edge between; a file that is no image refused.

#include "video/cover_image.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_file.h"

namespace {

const std::uint8_t* pixel(const video::OverlayImage& image, int x, int y) {
  return &image.rgba[(static_cast<std::size_t>(y) * image.widthPx + x) * 4];
}

TEST(Cover, RoundInTheMiddleOverTheBackground) {
  const std::filesystem::path file = test_support::tempFile("cover.png");
  {
    // A red square: its centred square crop is all red.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 80, 60);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    ASSERT_EQ(cairo_surface_write_to_png(surface, file.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  video::OverlayImage background;
  std::string error;
  ASSERT_TRUE(video::placeCover(file, 320, 180, 40, {0, 0, 1, 1}, &background, &error)) << error;
  ASSERT_EQ(background.widthPx, 320);
  ASSERT_EQ(background.heightPx, 180);
  const std::uint8_t* centre = pixel(background, 160, 90);
  EXPECT_EQ(centre[0], 255);
  EXPECT_EQ(centre[2], 0);
  const std::uint8_t* outside = pixel(background, 160 + 45, 90);  // beyond the radius
  EXPECT_EQ(outside[0], 0);
  EXPECT_EQ(outside[2], 255);
  const std::uint8_t* corner = pixel(background, 160 + 30, 90 + 30);  // in its square, off the disc
  EXPECT_EQ(corner[2], 255) << "round, not square";
  const std::uint8_t* edge = pixel(background, 160 + 39, 90);
  EXPECT_GT(edge[0], 0);
  EXPECT_GT(edge[2], 0) << "the edge is a mix";

  std::ofstream(file) << "not an image";
  video::OverlayImage none;
  EXPECT_FALSE(video::placeCover(file, 320, 180, 40, {0, 0, 0, 1}, &none, &error));
  std::filesystem::remove(file);
}

}  // namespace
