#pragma once
// Lines of any width as geometry: a sink between the figures and another sink that draws each
// of their line segments as a rectangle widthUnits wide with square ends (two triangles), so
// that a line keeps its width in every direction, a segment of length 0 still shows as a
// square, and multisampled and plain rendering cover the same area. A video needs this: one
// pixel wide lines lose most of their colour to 4:2:0 chroma subsampling.

#include <vector>

#include "render/figure_sink.h"

namespace render {

class WideLineSink final : public FigureSink {
 public:
  // widthUnits: the lines' width in the figures' own units (before the matrix stack), > 0.
  // target must outlive the sink. One thread at a time, like every sink.
  WideLineSink(FigureSink& target, float widthUnits);

  // Collects the primitive's vertices and colours; end() sends its segments to the target as
  // one kTriangles primitive (6 vertices a segment, each end in its own vertex's colour).
  void begin(Primitive primitive) override;
  void end() override;
  void color(float red, float green, float blue, float alpha) override;
  void vertex(float x, float y) override;
  // Passed through: the rectangles are built in the coordinates the figures use.
  void pushMatrix() override;
  void popMatrix() override;
  void translate(float x, float y, float z) override;
  void scale(float x, float y, float z) override;

 private:
  struct Point {
    float x, y;
    float red, green, blue, alpha;
  };
  void emitSegment(const Point& from, const Point& to);

  FigureSink& target_;
  float halfWidth_;
  Primitive primitive_ = Primitive::kLines;
  Point colour_{0, 0, 1, 1, 1, 1};  // GL's initial colour, white
  std::vector<Point> points_;       // kept between frames: no allocation once grown
};

}  // namespace render
