#include "video/yuv_figure_sink.h"

#include <algorithm>
#include <cmath>

namespace video {
namespace {

// A segment as a rectangle: centre, unit direction, half extents along and across, in pixels.
struct Rectangle {
  float centreX, centreY;
  float alongX, alongY;
  float halfLength, halfWidth;
};

std::uint8_t blend(std::uint8_t under, std::uint8_t over, float coverage) {
  // Between under and over, so never negative: adding a half and truncating rounds.
  return static_cast<std::uint8_t>(under + coverage * (static_cast<float>(over) - under) + 0.5f);
}

// The pixel centres x + 0.5 of row centre y that lie within reach of the rectangle, as the
// columns [*first, *last]; false when none do.
bool rowSpan(const Rectangle& r, float reachAlong, float reachAcross, float y, int widthPx,
             int* first, int* last) {
  const float dy = y - r.centreY;
  float low = -1e30f;
  float high = 1e30f;
  // |along . (x - c)| <= reachAlong and |across . (x - c)| <= reachAcross, across = (-ay, ax).
  const auto clip = [&](float slope, float offset, float reach) {
    if (std::fabs(slope) < 1e-6f) return std::fabs(offset) <= reach;
    float a = (-reach - offset) / slope;
    float b = (reach - offset) / slope;
    if (a > b) std::swap(a, b);
    low = std::max(low, a);
    high = std::min(high, b);
    return low <= high;
  };
  if (!clip(r.alongX, r.alongY * dy, reachAlong) || !clip(-r.alongY, r.alongX * dy, reachAcross)) {
    return false;
  }
  *first = std::max(0, static_cast<int>(std::ceil(r.centreX + low - 0.5f)));
  *last = std::min(widthPx - 1, static_cast<int>(std::floor(r.centreX + high - 0.5f)));
  return *first <= *last;
}

}  // namespace

YuvFigureSink::YuvFigureSink(float pixelsPerUnit, float lineWidthUnits, bool antialias)
    : pixelsPerUnit_(pixelsPerUnit),
      halfWidthUnits_(lineWidthUnits / 2),
      antialias_(antialias),
      colour_(yuvForColour(1, 1, 1)) {}

void YuvFigureSink::setTarget(const YuvPlanes& planes) {
  const bool alphaBefore = planes_.a != nullptr;
  planes_ = planes;
  transform_.reset();
  if (alphaBefore != (planes_.a != nullptr)) updateColour();
}

void YuvFigureSink::begin(render::Primitive primitive) {
  primitive_ = primitive;
  points_.clear();
}

void YuvFigureSink::color(float red, float green, float blue, float alpha) {
  // The figures replace what lies under them (GL's blending left at replace): a colour's alpha
  // only reaches a frame that keeps one, premultiplied there like the frame's colours.
  if (red == lastColour_[0] && green == lastColour_[1] && blue == lastColour_[2] &&
      alpha == lastColour_[3]) {
    return;
  }
  lastColour_[0] = red;
  lastColour_[1] = green;
  lastColour_[2] = blue;
  lastColour_[3] = alpha;
  updateColour();
}

void YuvFigureSink::updateColour() {
  if (planes_.a == nullptr) {
    colour_ = yuvForColour(lastColour_[0], lastColour_[1], lastColour_[2]);
  } else {
    colour_ = premultipliedYuvForColour(lastColour_[0], lastColour_[1], lastColour_[2],
                                        lastColour_[3]);
  }
}

void YuvFigureSink::vertex(float x, float y) {
  points_.push_back({transform_.x(x) * pixelsPerUnit_,
                     transform_.y(y) * pixelsPerUnit_, colour_});
}

namespace {

// Within a hundredth of a pixel: the same line as far as any pixel can tell.
constexpr float kCollinearPx = 0.01f;

bool sameColour(const YuvColour& a, const YuvColour& b) {
  return a.y == b.y && a.u == b.u && a.v == b.v && a.a == b.a;
}

}  // namespace

void YuvFigureSink::end() {
  const std::size_t count = points_.size();
  if (primitive_ == render::Primitive::kLines) {
    for (std::size_t i = 0; i + 1 < count; i += 2) drawSegment(points_[i], points_[i + 1]);
  } else if (primitive_ == render::Primitive::kLineLoop && count >= 2) {
    // A loop's runs of one colour along one straight line (the triangle's sides come as a
    // vertex per unit) are drawn as one segment each: the same rectangle, covered once.
    std::size_t start = 0;
    for (std::size_t i = 1; i <= count; ++i) {
      const Point& from = points_[start];
      const Point& through = points_[i - 1];
      const Point& to = points_[i % count];
      if (i < count && i - 1 > start && sameColour(from.colour, to.colour) &&
          sameColour(through.colour, to.colour)) {
        // through lies on from -> to, between them.
        const float dx = to.x - from.x;
        const float dy = to.y - from.y;
        const float length = std::hypot(dx, dy);
        const float off = std::fabs(dx * (through.y - from.y) - dy * (through.x - from.x));
        const float ahead = dx * (to.x - through.x) + dy * (to.y - through.y);
        if (length > 0.0f && off <= kCollinearPx * length && ahead > 0.0f) continue;
      }
      if (i - 1 > start) {
        drawSegment(from, through);
        start = i - 1;
      }
      if (i == count) drawSegment(points_[start], to);
    }
  }
  points_.clear();
}

void YuvFigureSink::pushMatrix() { transform_.push(); }

void YuvFigureSink::popMatrix() { transform_.pop(); }

void YuvFigureSink::translate(float x, float y, float) { transform_.translate(x, y); }

void YuvFigureSink::scale(float x, float y, float) { transform_.scale(x, y); }

void YuvFigureSink::drawSegment(const Point& from, const Point& to) {
  if (planes_.y == nullptr) return;
  const float halfWidth = halfWidthUnits_ * pixelsPerUnit_ *
                          std::sqrt(transform_.areaScale());
  const float dx = to.x - from.x;
  const float dy = to.y - from.y;
  const float length = std::hypot(dx, dy);
  Rectangle r{(from.x + to.x) / 2, (from.y + to.y) / 2, 1.0f, 0.0f, length / 2 + halfWidth,
              halfWidth};
  if (length > 0.0f) {
    r.alongX = dx / length;
    r.alongY = dy / length;
  }
  // Antialiased, a pixel centre up to half a pixel outside the rectangle is partly covered.
  const float pad = antialias_ ? 0.5f : 0.0f;
  const float reachAlong = r.halfLength + pad;
  const float reachAcross = r.halfWidth + pad;
  const float extentY = std::fabs(r.alongY) * reachAlong + std::fabs(r.alongX) * reachAcross;
  const int firstRow = std::max(0, static_cast<int>(std::ceil(r.centreY - extentY - 0.5f)));
  const int lastRow =
      std::min(planes_.heightPx - 1, static_cast<int>(std::floor(r.centreY + extentY - 0.5f)));
  // GL shades a line from its start's colour to its end's: the same, along the segment.
  const bool shaded = !sameColour(from.colour, to.colour);
  const auto colourAt = [&](float px, float py) {
    if (!shaded) return from.colour;
    const float t = std::clamp(
        (r.alongX * (px - r.centreX) + r.alongY * (py - r.centreY)) / length + 0.5f, 0.0f, 1.0f);
    const auto mix = [t](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>(a + t * (static_cast<float>(b) - a) + 0.5f);
    };
    return YuvColour{mix(from.colour.y, to.colour.y), mix(from.colour.u, to.colour.u),
                     mix(from.colour.v, to.colour.v), mix(from.colour.a, to.colour.a)};
  };

  const auto coverageAt = [&](int column, int row) {
    const float px = static_cast<float>(column) + 0.5f - r.centreX;
    const float py = static_cast<float>(row) + 0.5f - r.centreY;
    const float along = std::fabs(r.alongX * px + r.alongY * py);
    const float across = std::fabs(r.alongX * py - r.alongY * px);
    if (!antialias_) return along <= r.halfLength && across <= r.halfWidth ? 1.0f : 0.0f;
    return std::clamp(r.halfLength + 0.5f - along, 0.0f, 1.0f) *
           std::clamp(r.halfWidth + 0.5f - across, 0.0f, 1.0f);
  };

  // Chroma block row by block row (two pixel rows at 4:2:0, one at 4:4:4): the pixels of its
  // rows, then the block's chroma from their mean.
  const int shift = planes_.chromaShift;
  const int side = 1 << shift;
  const float centre = static_cast<float>(side) / 2;
  for (int blockRow = firstRow >> shift; blockRow <= lastRow >> shift; ++blockRow) {
    int first = planes_.widthPx;
    int last = -1;
    for (int row = side * blockRow; row <= std::min(side * blockRow + side - 1, lastRow); ++row) {
      int a = 0;
      int b = 0;
      if (row >= firstRow &&
          rowSpan(r, reachAlong, reachAcross, static_cast<float>(row) + 0.5f, planes_.widthPx, &a,
                  &b)) {
        first = std::min(first, a);
        last = std::max(last, b);
      }
    }
    if (first > last) continue;
    const int rowsHere = std::min(side, planes_.heightPx - side * blockRow);
    std::uint8_t* u = planes_.u + static_cast<std::ptrdiff_t>(blockRow) * planes_.chromaStride;
    std::uint8_t* v = planes_.v + static_cast<std::ptrdiff_t>(blockRow) * planes_.chromaStride;
    for (int block = first >> shift; block <= last >> shift; ++block) {
      const int columnsHere = std::min(side, planes_.widthPx - side * block);
      float sum = 0.0f;
      for (int dyRow = 0; dyRow < rowsHere; ++dyRow) {
        const int row = side * blockRow + dyRow;
        std::uint8_t* y = planes_.y + static_cast<std::ptrdiff_t>(row) * planes_.yStride;
        std::uint8_t* alpha =
            planes_.a ? planes_.a + static_cast<std::ptrdiff_t>(row) * planes_.alphaStride
                      : nullptr;
        for (int dxColumn = 0; dxColumn < columnsHere; ++dxColumn) {
          const int column = side * block + dxColumn;
          const float coverage = coverageAt(column, row);
          if (coverage <= 0.0f) continue;
          const YuvColour colour =
              colourAt(static_cast<float>(column) + 0.5f, static_cast<float>(row) + 0.5f);
          y[column] = blend(y[column], colour.y, coverage);
          if (alpha) alpha[column] = blend(alpha[column], colour.a, coverage);
          sum += coverage;
        }
      }
      if (sum <= 0.0f) continue;
      const float mean = sum / static_cast<float>(rowsHere * columnsHere);
      const YuvColour colour =
          colourAt(static_cast<float>(side * block) + centre,
                   static_cast<float>(side * blockRow) + centre);
      u[block] = blend(u[block], colour.u, mean);
      v[block] = blend(v[block], colour.v, mean);
    }
  }
}

}  // namespace video
