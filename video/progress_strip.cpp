#include "video/progress_strip.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace video {
namespace {

// Fractions of the frame's shorter side: the margin (as the title's), the time's line height
// and the line's thickness.
constexpr double kMargin = 0.033;
constexpr double kTimeHeight = 0.04;
constexpr double kBarThickness = 0.006;
// A font's line is about this much taller than its size.
constexpr double kLineToFontSize = 1.2;

struct Sizes {
  int marginPx, timePx, barPx, outlinePx, gapPx;
};

Sizes sizesFor(int widthPx, int heightPx) {
  const int side = std::min(widthPx, heightPx);
  Sizes s{};
  s.marginPx = static_cast<int>(std::lround(kMargin * side));
  s.timePx = std::max(8, static_cast<int>(std::lround(kTimeHeight * side)));
  s.barPx = std::max(2, static_cast<int>(std::lround(kBarThickness * side)));
  s.outlinePx = std::max(1, s.barPx / 3);
  s.gapPx = s.barPx;
  return s;
}

bool hasTime(ProgressParts p) { return p.time; }
bool hasLine(ProgressParts p) { return p.line; }

// Cairo's premultiplied ARGB32 (one native-endian word) as the overlays' RGBA.
OverlayImage imageOf(cairo_surface_t* surface, int xPx, int yPx) {
  cairo_surface_flush(surface);
  OverlayImage image;
  image.xPx = xPx;
  image.yPx = yPx;
  image.widthPx = cairo_image_surface_get_width(surface);
  image.heightPx = cairo_image_surface_get_height(surface);
  image.rgba.resize(static_cast<std::size_t>(image.widthPx) * image.heightPx * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int row = 0; row < image.heightPx; ++row) {
    for (int x = 0; x < image.widthPx; ++x) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, data + row * stride + x * 4, 4);
      std::uint8_t* to = image.rgba.data() + (static_cast<std::size_t>(row) * image.widthPx + x) * 4;
      to[0] = static_cast<std::uint8_t>(pixel >> 16);
      to[1] = static_cast<std::uint8_t>(pixel >> 8);
      to[2] = static_cast<std::uint8_t>(pixel);
      to[3] = static_cast<std::uint8_t>(pixel >> 24);
    }
  }
  return image;
}

// The line as a bar of box's width: filled with fill at fillOpacity inside an outline.
OverlayImage barImage(const PixelBox& box, const Sizes& s, render::Rgba fill, float fillOpacity,
                      render::Rgba outline) {
  const int height = s.barPx + 2 * s.outlinePx;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.widthPx, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, outline.red, outline.green, outline.blue, outline.alpha);
  cairo_paint(cr);
  cairo_rectangle(cr, s.outlinePx, s.outlinePx, box.widthPx - 2 * s.outlinePx, s.barPx);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgba(cr, fill.red, fill.green, fill.blue, fill.alpha * fillOpacity);
  cairo_fill(cr);
  OverlayImage image = imageOf(surface, box.xPx, box.yPx + box.heightPx - height);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return image;
}

// text at the strip's top right, outlined as the title is. Empty on failure.
OverlayImage timeImage(const std::string& text, const PixelBox& box, const Sizes& s,
                       render::Rgba fill, render::Rgba outline) {
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* measure = cairo_create(scratch);
  PangoLayout* layout = pango_cairo_create_layout(measure);
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
  pango_font_description_set_absolute_size(font, s.timePx / kLineToFontSize * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), -1);
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  const int outlinePx = std::max(1, static_cast<int>(std::lround(s.timePx / 14.0)));
  const int width = std::min(box.widthPx, logical.width + 2 * outlinePx);
  const int height = logical.height + 2 * outlinePx;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), height);
  cairo_t* cr = cairo_create(surface);
  pango_cairo_update_layout(cr, layout);
  cairo_move_to(cr, outlinePx - logical.x, outlinePx - logical.y);
  pango_cairo_layout_path(cr, layout);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 2.0 * outlinePx);
  cairo_set_source_rgba(cr, outline.red, outline.green, outline.blue, outline.alpha);
  cairo_stroke_preserve(cr);
  cairo_set_source_rgba(cr, fill.red, fill.green, fill.blue, fill.alpha);
  cairo_fill(cr);
  OverlayImage image;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    image = imageOf(surface, box.xPx + box.widthPx - width, box.yPx);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(layout);
  cairo_destroy(measure);
  cairo_surface_destroy(scratch);
  return image;
}

}  // namespace

PixelBox progressBoxFor(int widthPx, int heightPx, double reachPx, ProgressParts progress) {
  if (!progress.line && !progress.time) return {};
  const Sizes s = sizesFor(widthPx, heightPx);
  const int height = (hasTime(progress) ? s.timePx + (hasLine(progress) ? s.gapPx : 0) : 0) +
                     (hasLine(progress) ? s.barPx + 2 * s.outlinePx : 0);
  const int top = heightPx - s.marginPx - height;
  const double centreX = widthPx / 2.0;
  const double dy = top - heightPx / 2.0;
  PixelBox box{s.marginPx, top, widthPx - 2 * s.marginPx, height};
  if (dy >= reachPx) return box;
  // The figures' circle crosses the strip's rows: the strip goes beside it, at the right.
  const double halfChord = dy > 0 ? std::sqrt(reachPx * reachPx - dy * dy) : reachPx;
  const int left = static_cast<int>(std::ceil(centreX + halfChord)) + s.marginPx;
  // Where no room is left beside them either, the whole width (the outline keeps it legible).
  if (widthPx - s.marginPx - left >= s.timePx * 4) {
    box.xPx = left;
    box.widthPx = widthPx - s.marginPx - left;
  }
  return box;
}

std::string progressTimeText(std::int64_t elapsedMs, std::int64_t wholeMs) {
  const auto clock = [hours = wholeMs >= 3600000](std::int64_t ms) {
    const std::int64_t seconds = std::max<std::int64_t>(0, ms) / 1000;
    char text[32];
    if (hours) {
      std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                    static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    } else {
      std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                    static_cast<long long>(seconds % 60));
    }
    return std::string(text);
  };
  return clock(elapsedMs) + " / " + clock(wholeMs);
}

ProgressTrack::ProgressTrack(int widthPx, int heightPx, double reachPx, ProgressParts progress,
                             render::Rgba fill, render::Rgba outline, std::int64_t trackMs,
                             int fps)
    : widthPx_(widthPx),
      heightPx_(heightPx),
      progress_(progress),
      fill_(fill),
      outline_(outline),
      trackMs_(std::max<std::int64_t>(1, trackMs)),
      fps_(fps),
      box_(progressBoxFor(widthPx, heightPx, reachPx, progress)) {
  if (hasLine(progress_) && box_.widthPx > 0) {
    const Sizes s = sizesFor(widthPx, heightPx);
    auto bar = std::make_shared<LyricLine>();
    bar->images.lit = barImage(box_, s, fill_, 1.0f, outline_);
    // The part still to play: the same bar, its inside faint.
    bar->images.unlit = barImage(box_, s, fill_, 0.3f, outline_);
    bar->lit = YuvImage(bar->images.lit, widthPx, heightPx);
    bar->unlit = YuvImage(bar->images.unlit, widthPx, heightPx);
    bar_ = std::move(bar);
  }
}

bool ProgressTrack::frame(std::int64_t k, FrameLyrics* out, std::string* error) {
  const std::int64_t elapsedMs = k * 1000 / fps_;
  if (bar_) {
    out->bar = bar_;
    const double played = std::clamp(static_cast<double>(elapsedMs) / trackMs_, 0.0, 1.0);
    out->barColumns = static_cast<int>(std::lround(played * bar_->images.lit.widthPx));
  }
  if (hasTime(progress_)) {
    if (elapsedMs / 1000 != timeSecond_) {
      auto time = std::make_shared<LyricLine>();
      time->images.lit = timeImage(progressTimeText(elapsedMs, trackMs_), box_,
                                   sizesFor(widthPx_, heightPx_), fill_, outline_);
      if (time->images.lit.empty()) return *error = "cannot draw the progress time", false;
      time->lit = YuvImage(time->images.lit, widthPx_, heightPx_);
      time_ = std::move(time);
      timeSecond_ = elapsedMs / 1000;
    }
    out->time = time_;
  }
  return true;
}

}  // namespace video
