#include "video/title_text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace video {
namespace {

// The margin around the frame, as a fraction of its shorter side.
constexpr double kMargin = 0.033;
// The corner boxes' heights tried, as fractions of the frame's height (the last: the column).
constexpr double kCornerHeights[] = {0.12, 0.16, 0.2, 0.24, 0.28, 0.33, 0.38, 0.44, 0.5, 1.0};
// The title may wrap onto this many lines, the artist onto fewer, before the size is called
// too large.
constexpr int kMostTitleLines = 3;
constexpr int kMostArtistLines = 2;
// A band above the figures is used only when at least this part of the frame's height.
constexpr double kLeastBand = 0.08;
// A font's line is about this much taller than its size.
constexpr double kLineToFontSize = 1.2;

struct LayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

struct Fitted {
  Layout title, artist;
  int titleWidth = 0, titleHeight = 0, artistWidth = 0, artistHeight = 0;
  int gapPx = 0, outlinePx = 0;
  int widthPx() const { return std::max(titleWidth, artistWidth) + 2 * outlinePx; }
  int heightPx() const {
    return titleHeight + (artist && title ? gapPx : 0) + artistHeight + 2 * outlinePx;
  }
};

// text in a bold sans of lineHeightPx lines, wrapped at widthPx; empty text gives no layout.
Layout layOut(PangoContext* context, const std::string& text, double lineHeightPx, int widthPx,
              bool centred, bool ellipsize, int* width, int* height) {
  *width = *height = 0;
  if (text.empty()) return nullptr;
  Layout layout(pango_layout_new(context));
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
  pango_font_description_set_absolute_size(font, lineHeightPx / kLineToFontSize * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);
  pango_layout_set_text(layout.get(), text.c_str(), -1);
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  pango_layout_set_width(layout.get(), std::max(1, widthPx) * PANGO_SCALE);
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout.get(), centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  if (ellipsize) {
    pango_layout_set_height(layout.get(), -kMostArtistLines);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
  }
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  *width = logical.width;
  *height = logical.height;
  return layout;
}

// Both lines at one size in one box, or nothing when they do not fit whole (ellipsize: cut to
// fit instead).
bool fitLines(PangoContext* context, const TitleLines& lines, double titleLinePx, const TextBox& box,
         bool ellipsize, Fitted* out) {
  Fitted f;
  f.outlinePx = std::max(1, static_cast<int>(std::lround(titleLinePx / 14)));
  f.gapPx = static_cast<int>(std::lround(titleLinePx * 0.12));
  const int innerWidth = box.widthPx - 2 * f.outlinePx;
  if (innerWidth < titleLinePx) return false;
  f.title = layOut(context, lines.title, titleLinePx, innerWidth, box.centred, ellipsize,
                   &f.titleWidth, &f.titleHeight);
  f.artist = layOut(context, lines.artist, titleLinePx * kArtistToTitle, innerWidth, box.centred,
                    ellipsize, &f.artistWidth, &f.artistHeight);
  if (!f.title && !f.artist) return false;
  if (f.title && pango_layout_get_line_count(f.title.get()) > kMostTitleLines) return false;
  if (f.artist && pango_layout_get_line_count(f.artist.get()) > kMostArtistLines) return false;
  if (f.widthPx() > box.widthPx) return false;
  if (f.heightPx() > box.heightPx && !ellipsize) return false;
  *out = std::move(f);
  return true;
}

// The box and size the title is drawn at.
struct TitlePlace {
  TextBox box;
  double linePx = 0;
  bool whole = false;  // false: the text is cut short
};

// The largest lines that fit whole in one of boxes (at each size the boxes in their order),
// else the roomiest box with the text cut short; false when not even that fits.
bool placeTitle(PangoContext* context, const TitleLines& lines, const std::vector<TextBox>& boxes,
                int heightPx, Fitted* fitted, TitlePlace* place) {
  const double smallestPx = std::max(8.0, kSmallestTitleHeight * heightPx);
  for (double linePx = kLargestTitleHeight * heightPx; linePx >= smallestPx; linePx *= 0.96) {
    for (const TextBox& box : boxes) {
      if (fitLines(context, lines, linePx, box, false, fitted)) {
        *place = {box, linePx, true};
        return true;
      }
    }
  }
  // No room for the whole text even small: the roomiest box, cut short.
  const TextBox roomiest =
      *std::max_element(boxes.begin(), boxes.end(), [](const TextBox& a, const TextBox& b) {
        return static_cast<long>(a.widthPx) * a.heightPx < static_cast<long>(b.widthPx) * b.heightPx;
      });
  *place = {roomiest, std::min<double>(smallestPx, roomiest.heightPx / 2.2), false};
  return fitLines(context, lines, place->linePx, roomiest, true, fitted);
}

// The fitted lines on cr, each outlined under its fill, one below the other from the top;
// centred: each across imageWidth.
void drawTitle(cairo_t* cr, const Fitted& fitted, bool centred, int imageWidth, render::Rgba fill,
               render::Rgba outline) {
  int y = fitted.outlinePx;
  for (PangoLayout* layout : {fitted.title.get(), fitted.artist.get()}) {
    if (!layout) continue;
    pango_cairo_update_layout(cr, layout);
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    const int x = fitted.outlinePx + (centred ? (imageWidth - 2 * fitted.outlinePx - logical.width) / 2 : 0);
    cairo_move_to(cr, x - logical.x, y - logical.y);
    pango_cairo_layout_path(cr, layout);
    // The outline under the fill, twice its width so that the half outside the glyph shows.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 2.0 * fitted.outlinePx);
    cairo_set_source_rgba(cr, outline.red, outline.green, outline.blue, outline.alpha);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgba(cr, fill.red, fill.green, fill.blue, fill.alpha);
    cairo_fill(cr);
    y += logical.height + fitted.gapPx;
  }
}

// The surface's pixels as R, G, B, A bytes (premultiplied, as cairo keeps them).
void copyRgba(cairo_surface_t* surface, int widthPx, int heightPx, std::vector<std::uint8_t>* rgba) {
  rgba->resize(static_cast<std::size_t>(widthPx) * heightPx * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int row = 0; row < heightPx; ++row) {
    for (int x = 0; x < widthPx; ++x) {
      // Cairo's ARGB32 is one native-endian word: B, G, R, A in memory here.
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, data + row * stride + x * 4, 4);
      std::uint8_t* to = rgba->data() + (static_cast<std::size_t>(row) * widthPx + x) * 4;
      to[0] = static_cast<std::uint8_t>(pixel >> 16);
      to[1] = static_cast<std::uint8_t>(pixel >> 8);
      to[2] = static_cast<std::uint8_t>(pixel);
      to[3] = static_cast<std::uint8_t>(pixel >> 24);
    }
  }
}

}  // namespace

std::vector<TextBox> titleBoxes(int widthPx, int heightPx, double clearRadiusPx,
                                int bottomReservePx) {
  const int marginPx = static_cast<int>(std::lround(kMargin * std::min(widthPx, heightPx)));
  const double centreX = widthPx / 2.0;
  const double centreY = heightPx / 2.0;
  const int innerWidth = widthPx - 2 * marginPx;
  const int innerHeight = heightPx - 2 * marginPx - bottomReservePx;
  std::vector<TextBox> boxes;
  if (innerWidth <= 0 || innerHeight <= 0) return boxes;
  const int bandHeight = static_cast<int>(std::floor(centreY - clearRadiusPx)) - marginPx;
  if (bandHeight >= kLeastBand * heightPx) boxes.push_back({marginPx, marginPx, innerWidth, bandHeight, true});
  for (const double fraction : kCornerHeights) {
    const int boxHeight = std::min(innerHeight, static_cast<int>(fraction * heightPx));
    if (boxHeight <= bandHeight) continue;
    // The box's lower right corner is the one nearest the circle while the box stays above the
    // centre; past it, the circle's widest point is.
    const double dy = centreY - (marginPx + boxHeight);
    const double halfChord =
        dy > 0 ? std::sqrt(std::max(0.0, clearRadiusPx * clearRadiusPx - dy * dy)) : clearRadiusPx;
    const int right = std::min(widthPx - marginPx, static_cast<int>(std::floor(centreX - halfChord)));
    if (right - marginPx <= 0) continue;
    boxes.push_back({marginPx, marginPx, right - marginPx, boxHeight, false});
  }
  return boxes;
}

bool layOutTitle(const TitleLines& lines, int widthPx, int heightPx, double clearRadiusPx,
                 render::Rgba fill, render::Rgba outline, OverlayImage* out, std::string* error,
                 TitleFit* fit, int bottomReservePx) {
  if (lines.title.empty() && lines.artist.empty()) return *error = "the title is empty", false;
  std::vector<TextBox> boxes = titleBoxes(widthPx, heightPx, clearRadiusPx, bottomReservePx);
  if (boxes.empty()) return *error = "no room for a title in this frame", false;

  PangoFontMap* fonts = pango_cairo_font_map_get_default();
  std::unique_ptr<PangoContext, void (*)(gpointer)> context(
      pango_font_map_create_context(fonts), g_object_unref);
  Fitted fitted;
  TitlePlace place;
  if (!placeTitle(context.get(), lines, boxes, heightPx, &fitted, &place)) {
    return *error = "no room for a title in this frame", false;
  }
  if (fit) {
    fit->titleLinePx = place.linePx;
    fit->cut = !place.whole;
    fit->missingGlyphs = 0;
    for (const Layout* layout : {&fitted.title, &fitted.artist}) {
      if (*layout) fit->missingGlyphs += pango_layout_get_unknown_glyphs_count(layout->get());
    }
  }

  const TextBox& chosen = place.box;
  const int imageWidth = std::min(chosen.widthPx, fitted.widthPx());
  const int imageHeight = std::min(chosen.heightPx, fitted.heightPx());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, imageWidth, imageHeight);
  cairo_t* cr = cairo_create(surface);
  drawTitle(cr, fitted, chosen.centred, imageWidth, fill, outline);
  cairo_surface_flush(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    out->widthPx = imageWidth;
    out->heightPx = imageHeight;
    out->xPx = chosen.centred ? chosen.xPx + (chosen.widthPx - imageWidth) / 2 : chosen.xPx;
    out->yPx = chosen.yPx;
    copyRgba(surface, imageWidth, imageHeight, &out->rgba);
  } else {
    *error = "the title cannot be drawn";
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return ok;
}

double spanForTitle(const TitleLines& lines, int widthPx, int heightPx, double fromSpan,
                    int bottomReservePx) {
  const int shorter = std::min(widthPx, heightPx);
  const auto linePxAt = [&](double span) {
    OverlayImage scratch;
    std::string error;
    TitleFit fit;
    if (!layOutTitle(lines, widthPx, heightPx, span * shorter / 2, {1, 1, 1, 1}, {0, 0, 0, 1},
                     &scratch, &error, &fit, bottomReservePx)) {
      return 0.0;
    }
    return fit.cut ? 0.0 : fit.titleLinePx;
  };
  const double wanted = kLargeTitleHeight * heightPx;
  double best = fromSpan;
  double bestPx = linePxAt(fromSpan);
  if (bestPx >= wanted) return fromSpan;
  // Two-decimal spans below fromSpan: 0.82, 0.80, ... for the design's 0.833.
  for (int hundredths = static_cast<int>(std::ceil(fromSpan * 100 - 1e-6)) - 2;
       hundredths >= static_cast<int>(std::lround(kLeastSpanForTitle * 100)); hundredths -= 2) {
    const double span = hundredths / 100.0;
    if (span >= fromSpan) continue;
    const double px = linePxAt(span);
    if (px >= wanted) return span;
    if (px > bestPx + 0.5) {
      best = span;
      bestPx = px;
    }
  }
  return best;
}

}  // namespace video
