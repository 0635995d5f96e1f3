#include "render/wide_line_sink.h"

#include <cmath>

namespace render {

WideLineSink::WideLineSink(FigureSink& target, float widthUnits)
    : target_(target), halfWidth_(widthUnits / 2) {}

void WideLineSink::begin(Primitive primitive) {
  primitive_ = primitive;
  points_.clear();
}

void WideLineSink::color(float red, float green, float blue, float alpha) {
  colour_.red = red;
  colour_.green = green;
  colour_.blue = blue;
  colour_.alpha = alpha;
}

void WideLineSink::vertex(float x, float y) {
  Point point = colour_;
  point.x = x;
  point.y = y;
  points_.push_back(point);
}

void WideLineSink::end() {
  target_.begin(Primitive::kTriangles);
  const std::size_t count = points_.size();
  if (primitive_ == Primitive::kTriangles) {
    for (const Point& p : points_) {
      target_.color(p.red, p.green, p.blue, p.alpha);
      target_.vertex(p.x, p.y);
    }
  } else if (primitive_ == Primitive::kLines) {
    for (std::size_t i = 0; i + 1 < count; i += 2) emitSegment(points_[i], points_[i + 1]);
  } else if (count >= 2) {
    // A loop: every vertex to the next, and the last back to the first.
    for (std::size_t i = 0; i < count; ++i) emitSegment(points_[i], points_[(i + 1) % count]);
  }
  target_.end();
}

void WideLineSink::emitSegment(const Point& from, const Point& to) {
  float dx = to.x - from.x;
  float dy = to.y - from.y;
  const float length = std::hypot(dx, dy);
  // Along the segment (a zero-length one stands as an axis-aligned square) and across it.
  if (length > 0.0f) {
    dx = dx / length * halfWidth_;
    dy = dy / length * halfWidth_;
  } else {
    dx = halfWidth_;
    dy = 0.0f;
  }
  const float nx = -dy;
  const float ny = dx;
  // Corners: the start's two sides moved back by half a width, the end's moved on by it.
  const float corners[4][2] = {
      {from.x - dx + nx, from.y - dy + ny},
      {from.x - dx - nx, from.y - dy - ny},
      {to.x + dx - nx, to.y + dy - ny},
      {to.x + dx + nx, to.y + dy + ny},
  };
  const Point* ends[4] = {&from, &from, &to, &to};
  for (const int corner : {0, 1, 2, 0, 2, 3}) {
    const Point& colour = *ends[corner];
    target_.color(colour.red, colour.green, colour.blue, colour.alpha);
    target_.vertex(corners[corner][0], corners[corner][1]);
  }
}

void WideLineSink::pushMatrix() { target_.pushMatrix(); }

void WideLineSink::popMatrix() { target_.popMatrix(); }

void WideLineSink::translate(float x, float y, float z) { target_.translate(x, y, z); }

void WideLineSink::scale(float x, float y, float z) { target_.scale(x, y, z); }

}  // namespace render
