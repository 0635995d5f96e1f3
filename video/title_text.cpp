#include "video/title_text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace video {
namespace {

constexpr float kTitleHeightUnits = 28.0f;
constexpr float kMarginUnits = 24.0f;

}  // namespace

bool layOutTitle(const std::string& text, int widthPx, int heightPx, const FrameShape& shape,
                 OverlayImage* out, std::string* error) {
  const float unit = shape.pixelsPerUnit;
  const int marginPx = static_cast<int>(std::lround(kMarginUnits * unit));
  const int lineHeightPx = std::max(8, static_cast<int>(std::lround(kTitleHeightUnits * unit)));
  const int boxHeightPx = lineHeightPx * 3 / 2;
  // The widest box at the bottom left whose top right corner stays outside the figures' reach.
  const double centreX = widthPx / 2.0;
  const double centreY = heightPx / 2.0;
  const double reachPx = kFigureReachUnits * unit;
  const double top = heightPx - marginPx - boxHeightPx;
  const double below = top - centreY;
  double maxRight = widthPx - marginPx;
  if (below < reachPx) maxRight = std::min(maxRight, centreX - std::sqrt(reachPx * reachPx - below * below));
  const int maxWidthPx = static_cast<int>(maxRight) - marginPx;
  if (maxWidthPx < lineHeightPx) return *error = "no room for a title in this frame", false;

  // Measure first on a scratch surface, then draw on one of the text's size.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* measuring = cairo_create(scratch);
  PangoLayout* layout = pango_cairo_create_layout(measuring);
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
  pango_font_description_set_absolute_size(font, lineHeightPx * 0.8 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), -1);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_width(layout, maxWidthPx * PANGO_SCALE);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  int textWidth = 0;
  int textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  const int shadowPx = std::max(1, lineHeightPx / 14);
  const int imageWidth = std::min(maxWidthPx, textWidth + shadowPx);
  const int imageHeight = std::min(boxHeightPx, textHeight + shadowPx);
  if (imageWidth <= 0 || imageHeight <= 0) {
    g_object_unref(layout);
    cairo_destroy(measuring);
    cairo_surface_destroy(scratch);
    return *error = "the title is empty", false;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, imageWidth, imageHeight);
  cairo_t* cr = cairo_create(surface);
  pango_cairo_update_layout(cr, layout);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
  cairo_move_to(cr, shadowPx, shadowPx);
  pango_cairo_show_layout(cr, layout);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_move_to(cr, 0, 0);
  pango_cairo_show_layout(cr, layout);
  cairo_surface_flush(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    out->widthPx = imageWidth;
    out->heightPx = imageHeight;
    out->xPx = marginPx;
    out->yPx = heightPx - marginPx - imageHeight;
    out->rgba.resize(static_cast<std::size_t>(imageWidth) * imageHeight * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < imageHeight; ++y) {
      for (int x = 0; x < imageWidth; ++x) {
        // Cairo's ARGB32 is one native-endian word: B, G, R, A in memory here.
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, data + y * stride + x * 4, 4);
        std::uint8_t* to = out->rgba.data() + (static_cast<std::size_t>(y) * imageWidth + x) * 4;
        to[0] = static_cast<std::uint8_t>(pixel >> 16);
        to[1] = static_cast<std::uint8_t>(pixel >> 8);
        to[2] = static_cast<std::uint8_t>(pixel);
        to[3] = static_cast<std::uint8_t>(pixel >> 24);
      }
    }
  } else {
    *error = "the title cannot be drawn";
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(layout);
  cairo_destroy(measuring);
  cairo_surface_destroy(scratch);
  return ok;
}

}  // namespace video
