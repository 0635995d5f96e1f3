#include "video/lyric_layout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace video {

using lyrics::TimedLine;
using lyrics::TimedWord;

namespace {

// In the figures' units (the short side is 720): the boxes' heights, the margin to the frame's
// edge and the gap between the two lines.
constexpr float kCurrentHeightUnits = 60.0f;
constexpr float kNextHeightUnits = 34.0f;
constexpr float kMarginUnits = 20.0f;
constexpr float kGapUnits = 4.0f;
// A line too long for its box is shrunk down to this share of its size, then cut with "…".
constexpr double kSmallestScale = 0.45;

int px(float units, float pixelsPerUnit) {
  return static_cast<int>(std::lround(units * pixelsPerUnit));
}

// A box of height h centred on (centreX, centreY), width w.
PixelBox centredBox(int centreX, int centreY, int w, int h) {
  return {centreX - w / 2, centreY - h / 2, w, h};
}

// Narrows box, about the frame's middle, until it leaves clearOf's columns where their rows
// meet.
void keepClear(PixelBox* box, const PixelBox& clearOf, int centreX, int gapPx) {
  if (clearOf.widthPx <= 0 || clearOf.heightPx <= 0 || !box->overlaps(clearOf)) return;
  int half = box->widthPx / 2;
  if (clearOf.xPx + clearOf.widthPx <= centreX) {
    half = std::min(half, centreX - (clearOf.xPx + clearOf.widthPx) - gapPx);
  } else if (clearOf.xPx >= centreX) {
    half = std::min(half, clearOf.xPx - centreX - gapPx);
  }
  half = std::max(half, 0);
  box->xPx = centreX - half;
  box->widthPx = 2 * half;
}

struct Cairo {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  Cairo(int w, int h)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {}
  ~Cairo() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Cairo(const Cairo&) = delete;
  Cairo& operator=(const Cairo&) = delete;
};

struct Layout {
  PangoLayout* layout = nullptr;
  explicit Layout(cairo_t* cr) : layout(pango_cairo_create_layout(cr)) {}
  ~Layout() { g_object_unref(layout); }
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;
};

void setFont(PangoLayout* layout, double sizePx) {
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
  pango_font_description_set_absolute_size(font, std::max(1.0, sizePx) * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
}

// The text laid out to fit maxWidth x maxHeight pixels at most at sizePx: shrunk, or cut.
void fit(PangoLayout* layout, const std::string& text, double sizePx, int maxWidth,
         int maxHeight) {
  pango_layout_set_text(layout, text.c_str(), -1);
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  setFont(layout, sizePx);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  const double scale = std::min({1.0, maxWidth / std::max(1.0, 1.0 * w), maxHeight / std::max(1.0, 1.0 * h)});
  if (scale >= 1.0) return;
  setFont(layout, sizePx * std::max(scale, kSmallestScale));
  pango_layout_get_pixel_size(layout, &w, &h);
  if (w > maxWidth) {
    pango_layout_set_width(layout, maxWidth * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
}

// The layout drawn in fill (0..1) over a dark outline into an image of its logical size plus
// the outline; *originX is where the layout's own x = 0 falls in it.
bool paint(PangoLayout* layout, double fill, int outlinePx, OverlayImage* out, int* originX) {
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  const int w = logical.width + 2 * outlinePx;
  const int h = logical.height + 2 * outlinePx;
  if (w <= 0 || h <= 0) return false;
  Cairo canvas(w, h);
  const double x0 = outlinePx - logical.x;
  const double y0 = outlinePx - logical.y;
  pango_cairo_update_layout(canvas.cr, layout);
  cairo_move_to(canvas.cr, x0, y0);
  pango_cairo_layout_path(canvas.cr, layout);
  cairo_set_line_join(canvas.cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(canvas.cr, 2.0 * outlinePx);
  cairo_set_source_rgba(canvas.cr, 0, 0, 0, 0.75);
  cairo_stroke(canvas.cr);
  cairo_set_source_rgba(canvas.cr, fill, fill, fill, 1);
  cairo_move_to(canvas.cr, x0, y0);
  pango_cairo_show_layout(canvas.cr, layout);
  cairo_surface_flush(canvas.surface);
  if (cairo_surface_status(canvas.surface) != CAIRO_STATUS_SUCCESS) return false;
  out->widthPx = w;
  out->heightPx = h;
  out->rgba.resize(static_cast<std::size_t>(w) * h * 4);
  const unsigned char* data = cairo_image_surface_get_data(canvas.surface);
  const int stride = cairo_image_surface_get_stride(canvas.surface);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Cairo's ARGB32 is one native-endian word, premultiplied as the overlay's images are.
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, data + y * stride + x * 4, 4);
      std::uint8_t* to = out->rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      to[0] = static_cast<std::uint8_t>(pixel >> 16);
      to[1] = static_cast<std::uint8_t>(pixel >> 8);
      to[2] = static_cast<std::uint8_t>(pixel);
      to[3] = static_cast<std::uint8_t>(pixel >> 24);
    }
  }
  *originX = static_cast<int>(x0);
  return true;
}

// image centred in box, its corner on even pixels (whole chroma blocks).
void place(OverlayImage* image, const PixelBox& box) {
  image->xPx = (box.xPx + (box.widthPx - image->widthPx) / 2) & ~1;
  image->yPx = (box.yPx + (box.heightPx - image->heightPx) / 2) & ~1;
}

std::size_t utf8Next(const std::string& text, std::size_t i) {
  do {
    ++i;
  } while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80);
  return i;
}

}  // namespace

int missingGlyphs(const std::string& text) {
  Cairo scratch(1, 1);
  Layout layout(scratch.cr);
  setFont(layout.layout, 32);
  pango_layout_set_text(layout.layout, text.c_str(), -1);
  return pango_layout_get_unknown_glyphs_count(layout.layout);
}

LyricBoxes lyricBoxesFor(int widthPx, int heightPx, const FrameShape& shape, float reachPx,
                         const PixelBox& clearOf, int bottomReservePx) {
  const float unit = shape.pixelsPerUnit;
  const int margin = px(kMarginUnits, unit);
  const int current = px(kCurrentHeightUnits, unit);
  const int next = px(kNextHeightUnits, unit);
  const int width = std::max(0, widthPx - 2 * margin);
  const int centreX = widthPx / 2;
  LyricBoxes boxes;
  if (widthPx > heightPx) {
    const int nextTop = heightPx - margin - bottomReservePx - next;
    boxes.next = {margin, nextTop, width, next};
    boxes.current = {margin, nextTop - px(kGapUnits, unit) - current, width, current};
  } else {
    const int reach = static_cast<int>(std::lround(reachPx));
    const int centreY = heightPx / 2;
    int above = std::max(margin + current / 2, (centreY - reach) / 2);
    // A title in the top band comes first: the line goes under it where that stays clear of
    // the figures, else beside it (keepClear, below).
    if (clearOf.widthPx > 0 && clearOf.heightPx > 0 && clearOf.yPx < centreY &&
        centredBox(centreX, above, width, current).overlaps(clearOf)) {
      const int under = clearOf.yPx + clearOf.heightPx + margin + current / 2;
      if (under + current / 2 <= centreY - reach) above = under;
    }
    const int below = std::min(heightPx - margin - bottomReservePx - next / 2,
                               (heightPx - bottomReservePx + centreY + reach) / 2);
    boxes.current = centredBox(centreX, above, width, current);
    boxes.next = centredBox(centreX, below, width, next);
  }
  keepClear(&boxes.current, clearOf, centreX, margin);
  keepClear(&boxes.next, clearOf, centreX, margin);
  return boxes;
}

bool layOutLyricLine(const TimedLine& line, const LyricBoxes& boxes, LyricLineImages* out,
                     std::string* error) {
  Cairo scratch(1, 1);
  const auto failed = [&] { return *error = "cannot draw the lyrics line '" + line.text + "'", false; };
  {
    const PixelBox& box = boxes.current;
    const double sizePx = box.heightPx * 0.72;
    const int outlinePx = std::max(1, static_cast<int>(std::lround(sizePx / 14)));
    Layout layout(scratch.cr);
    fit(layout.layout, line.text, sizePx, box.widthPx - 2 * outlinePx, box.heightPx - 2 * outlinePx);
    int originX = 0;
    if (!paint(layout.layout, 1.0, outlinePx, &out->lit, &originX)) return failed();
    place(&out->lit, box);
    if (!line.words.empty()) {
      // Not yet sung: grey under the same outline, so the words light up where they stand.
      if (!paint(layout.layout, 0.55, outlinePx, &out->unlit, &originX)) return failed();
      out->unlit.xPx = out->lit.xPx;
      out->unlit.yPx = out->lit.yPx;
      for (const TimedWord& word : line.words) {
        int from = out->lit.widthPx, to = 0;
        for (std::size_t i = word.begin; i < word.end && i < line.text.size(); i = utf8Next(line.text, i)) {
          PangoRectangle at;
          pango_layout_index_to_pos(layout.layout, static_cast<int>(i), &at);
          const int a = static_cast<int>(std::floor(1.0 * std::min(at.x, at.x + at.width) / PANGO_SCALE));
          const int b = static_cast<int>(std::ceil(1.0 * std::max(at.x, at.x + at.width) / PANGO_SCALE));
          from = std::min(from, originX + a);
          to = std::max(to, originX + b);
        }
        // The outline around the word's first and last letters lights with it.
        out->wordColumns.emplace_back(std::max(0, from - outlinePx),
                                      std::min(out->lit.widthPx, to + outlinePx));
      }
    }
  }
  {
    const PixelBox& box = boxes.next;
    const double sizePx = box.heightPx * 0.72;
    const int outlinePx = std::max(1, static_cast<int>(std::lround(sizePx / 14)));
    Layout layout(scratch.cr);
    fit(layout.layout, line.text, sizePx, box.widthPx - 2 * outlinePx, box.heightPx - 2 * outlinePx);
    int originX = 0;
    if (!paint(layout.layout, 1.0, outlinePx, &out->next, &originX)) return failed();
    place(&out->next, box);
  }
  return true;
}

}  // namespace video

namespace video {

std::vector<ColumnRun> litColumnRuns(const LyricLineImages& images, std::size_t litWords) {
  const int width = images.lit.widthPx;
  const auto& words = images.wordColumns;
  if (words.empty() || images.unlit.empty()) return {{0, width, true}};
  std::vector<char> lit(static_cast<std::size_t>(width), 0);
  for (std::size_t w = 0; w < std::min(litWords, words.size()); ++w) {
    std::fill(lit.begin() + words[w].first, lit.begin() + words[w].second, 1);
  }
  std::vector<ColumnRun> runs;
  for (std::size_t from = 0; from < lit.size();) {
    std::size_t to = from;
    while (to < lit.size() && lit[to] == lit[from]) ++to;
    runs.push_back({static_cast<int>(from), static_cast<int>(to), lit[from] != 0});
    from = to;
  }
  return runs;
}

}  // namespace video
