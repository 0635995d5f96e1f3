#include "video/yuv_figure_sink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
    // vertex per unit) are drawn as one segment each: the same rectangle, covered once. One
    // pixel lines keep GL's segments: each end decides its pixel.
    std::size_t start = 0;
    for (std::size_t i = 1; i <= count; ++i) {
      const Point& from = points_[start];
      const Point& through = points_[i - 1];
      const Point& to = points_[i % count];
      if (halfWidthUnits_ > 0.0f && i < count && i - 1 > start && sameColour(from.colour, to.colour) &&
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

void YuvFigureSink::lightPixel(int column, int row, const YuvColour& colour, float coverage) {
  if (column < 0 || row < 0 || column >= planes_.widthPx || row >= planes_.heightPx) return;
  std::uint8_t* y = planes_.y + static_cast<std::ptrdiff_t>(row) * planes_.yStride + column;
  *y = blend(*y, colour.y, coverage);
  if (planes_.a) {
    std::uint8_t* a = planes_.a + static_cast<std::ptrdiff_t>(row) * planes_.alphaStride + column;
    *a = blend(*a, colour.a, coverage);
  }
  if (planes_.chromaShift == 0) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(row) * planes_.chromaStride + column;
    planes_.u[at] = blend(planes_.u[at], colour.u, coverage);
    planes_.v[at] = blend(planes_.v[at], colour.v, coverage);
    return;
  }
  const int blocksAcross = (planes_.widthPx + 1) / 2;
  const int block = (row / 2) * blocksAcross + column / 2;
  const std::size_t pixels = static_cast<std::size_t>(blocksAcross) * 2 *
                             static_cast<std::size_t>((planes_.heightPx + 1) / 2) * 2;
  if (pixelU_.size() != pixels) {
    pixelU_.assign(pixels, 0);
    pixelV_.assign(pixels, 0);
    blockLit_.assign(pixels / 4, 0);
  }
  const std::ptrdiff_t chromaAt =
      static_cast<std::ptrdiff_t>(row / 2) * planes_.chromaStride + column / 2;
  const std::size_t first = static_cast<std::size_t>(block) * 4;  // the block's 4 pixels
  if (!blockLit_[static_cast<std::size_t>(block)]) {
    blockLit_[static_cast<std::size_t>(block)] = 1;
    litBlocks_.push_back(block);
    for (int k = 0; k < 4; ++k) {
      pixelU_[first + k] = planes_.u[chromaAt];
      pixelV_[first + k] = planes_.v[chromaAt];
    }
  }
  const std::size_t at = first + static_cast<std::size_t>((row % 2) * 2 + column % 2);
  pixelU_[at] = blend(pixelU_[at], colour.u, coverage);
  pixelV_[at] = blend(pixelV_[at], colour.v, coverage);
}

void YuvFigureSink::finish() {
  if (litBlocks_.empty()) return;
  const int blocksAcross = (planes_.widthPx + 1) / 2;
  for (const int block : litBlocks_) {
    const std::size_t first = static_cast<std::size_t>(block) * 4;
    const std::ptrdiff_t chromaAt = static_cast<std::ptrdiff_t>(block / blocksAcross) *
                                        planes_.chromaStride + block % blocksAcross;
    planes_.u[chromaAt] = static_cast<std::uint8_t>(
        (pixelU_[first] + pixelU_[first + 1] + pixelU_[first + 2] + pixelU_[first + 3] + 2) / 4);
    planes_.v[chromaAt] = static_cast<std::uint8_t>(
        (pixelV_[first] + pixelV_[first + 1] + pixelV_[first + 2] + pixelV_[first + 3] + 2) / 4);
    blockLit_[static_cast<std::size_t>(block)] = 0;
  }
  litBlocks_.clear();
}

void YuvFigureSink::drawSampledHairline(const Point& from, const Point& to) {
  // GL's rectangle: ends snapped to 1/256 of a pixel, and its half width across the line
  // snapped too; in those units the test of each sample is exact.
  const auto snap = [](float v) { return static_cast<std::int64_t>(std::lround(v * 256.0f)); };
  const std::int64_t x0 = snap(from.x), y0 = snap(from.y);
  const std::int64_t dx = snap(to.x) - x0, dy = snap(to.y) - y0;
  if (dx == 0 && dy == 0) return;
  const float scale = 0.5f / std::hypot(to.x - from.x, to.y - from.y);
  const std::int64_t tx = snap(-(to.y - from.y) * scale), ty = snap((to.x - from.x) * scale);
  // S = (P0 - T) + a (P1 - P0) + b (2 T): inside for a and b in [0, 1].
  const std::int64_t ox = x0 - tx, oy = y0 - ty;
  const auto cross = [](std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
    return ax * by - ay * bx;
  };
  std::int64_t d = cross(dx, dy, 2 * tx, 2 * ty);
  if (d == 0) return;
  const std::int64_t sign = d > 0 ? 1 : -1;
  d *= sign;
  // GL's 4 sample positions within a pixel, y down as this frame is, in 1/256 of a pixel.
  static const int kSamples[4][2] = {{96, 224}, {224, 160}, {32, 96}, {160, 32}};
  const std::int64_t reachX = std::llabs(tx) + 256, reachY = std::llabs(ty) + 256;
  const auto floorPx = [](std::int64_t v) { return static_cast<int>(v >= 0 ? v / 256 : -((-v + 255) / 256)); };
  const int firstColumn = std::max(0, floorPx(std::min(x0, x0 + dx) - reachX));
  const int lastColumn = std::min(planes_.widthPx - 1, floorPx(std::max(x0, x0 + dx) + reachX));
  const int firstRow = std::max(0, floorPx(std::min(y0, y0 + dy) - reachY));
  const int lastRow = std::min(planes_.heightPx - 1, floorPx(std::max(y0, y0 + dy) + reachY));
  const bool shaded = !sameColour(from.colour, to.colour);
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
      int inside = 0;
      std::int64_t along = 0;
      for (const auto& sample : kSamples) {
        const std::int64_t sx = 256 * static_cast<std::int64_t>(column) + sample[0] - ox;
        const std::int64_t sy = 256 * static_cast<std::int64_t>(row) + sample[1] - oy;
        const std::int64_t a = sign * cross(sx, sy, 2 * tx, 2 * ty);
        const std::int64_t b = sign * cross(dx, dy, sx, sy);
        if (a >= 0 && a <= d && b >= 0 && b <= d) {
          ++inside;
          along += a;
        }
      }
      if (inside == 0) continue;
      YuvColour colour = from.colour;
      if (shaded) {
        const float t = std::clamp(static_cast<float>(along) / static_cast<float>(inside) /
                                       static_cast<float>(d),
                                   0.0f, 1.0f);
        const auto mix = [t](std::uint8_t a, std::uint8_t b) {
          return static_cast<std::uint8_t>(a + t * (static_cast<float>(b) - a) + 0.5f);
        };
        colour = {mix(from.colour.y, to.colour.y), mix(from.colour.u, to.colour.u),
                  mix(from.colour.v, to.colour.v), mix(from.colour.a, to.colour.a)};
      }
      lightPixel(column, row, colour, static_cast<float>(inside) / 4.0f);
    }
  }
}

void YuvFigureSink::drawHairline(const Point& from, const Point& to) {
  // GL snaps vertices to 1/256 of a pixel; in those units the rules below are exact.
  const auto snap = [](float v) { return static_cast<std::int64_t>(std::lround(v * 256.0f)); };
  const std::int64_t x0 = snap(from.x), y0 = snap(from.y), x1 = snap(to.x), y1 = snap(to.y);
  if (x0 == x1 && y0 == y1) return;  // GL draws nothing for a line of length 0
  // Along the major axis a, across it b; pixel i's centre at 256 i + 128.
  const bool xMajor = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
  const std::int64_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
  const std::int64_t a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
  const std::int64_t da = a1 - a0, db = b1 - b0;
  const std::int64_t low = std::min(a0, a1), high = std::max(a0, a1);
  const auto inDiamond = [](std::int64_t a, std::int64_t b, std::int64_t ca, std::int64_t cb) {
    return std::llabs(a - ca) + std::llabs(b - cb) < 128;
  };
  const auto floorDiv = [](std::int64_t n, std::int64_t d) {  // d > 0
    return n >= 0 ? n / d : -((-n + d - 1) / d);
  };
  // A line exactly on the border of two pixels lights the one GL's fill rule gives: across
  // an x-major line the lower row (y down) unless it rises to the right, across a y-major one
  // the left column.
  const bool shaded = !sameColour(from.colour, to.colour);
  const bool lowerOnTies = xMajor && !((da > 0) != (db > 0) && db != 0);
  const std::int64_t sign = da > 0 ? 1 : -1;
  for (std::int64_t i = floorDiv(low, 256) - 1; i <= floorDiv(high, 256) + 1; ++i) {
    const std::int64_t ca = 256 * i + 128;
    // b at ca, in 1/256 units: b0 + (ca - a0) db / da, as numerator over 256 |da|.
    const std::int64_t numerator = sign * (b0 * da + (ca - a0) * db);
    const std::int64_t denominator = 256 * sign * da;
    std::int64_t j = floorDiv(numerator, denominator);
    if (!lowerOnTies && numerator == j * denominator) --j;
    const std::int64_t cb = 256 * j + 128;
    if (inDiamond(a1, b1, ca, cb)) continue;  // the segment ends inside: it does not leave
    const bool crosses = ca >= low && ca <= high;
    if (!crosses && !inDiamond(a0, b0, ca, cb)) continue;
    const int column = static_cast<int>(xMajor ? i : j);
    const int row = static_cast<int>(xMajor ? j : i);
    if (!shaded) {
      lightPixel(column, row, from.colour, 1.0f);
      continue;
    }
    // GL shades a one-pixel line along its major axis only.
    const float t = std::clamp(static_cast<float>(ca - a0) / static_cast<float>(da), 0.0f, 1.0f);
    const auto mix = [t](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>(a + t * (static_cast<float>(b) - a) + 0.5f);
    };
    lightPixel(column, row,
               {mix(from.colour.y, to.colour.y), mix(from.colour.u, to.colour.u),
                mix(from.colour.v, to.colour.v), mix(from.colour.a, to.colour.a)},
               1.0f);
  }
}

void YuvFigureSink::drawSegment(const Point& from, const Point& to) {
  if (planes_.y == nullptr) return;
  if (halfWidthUnits_ == 0.0f) {
    if (antialias_) {
      drawSampledHairline(from, to);
    } else {
      drawHairline(from, to);
    }
    return;
  }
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
