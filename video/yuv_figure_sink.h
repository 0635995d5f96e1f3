#pragma once
// The figures drawn on the CPU straight into a video frame's planes. Each line segment becomes
// a rectangle lineWidthUnits wide with square ends, as render::WideLineSink builds it (so a
// segment of length 0 is a square), shaded from its start's colour to its end's as GL shades a
// line, over what lies there. With
// antialiasing a pixel takes the share of its square the rectangle covers (the product of the
// overlaps across and along the segment); without, a pixel is in when its centre is. Luma is
// drawn at full size; each 2x2 block's chroma takes the block's mean coverage, which is what
// converting the block's pixels and averaging them gives for one colour over one colour.
// At 4:4:4 each pixel takes its own chroma. A frame with an alpha plane gets the figures'
// coverage there and premultiplied colours (video/yuv_planes.h), as a multisampled GL frame
// resolves them. Colours are converted once per colour() call that changes them. No GL, no
// read-back, no conversion pass. Deterministic: the same calls give the same bytes.
// lineWidthUnits 0: GL's own one-pixel lines; hard, the live window's pixels, each segment
// lighting the pixels whose diamond it leaves; antialiased, GL's multisampled line; a 2x2
// block's chroma its pixels' mean.

#include <vector>

#include "render/figure_sink.h"
#include "video/sink_transform.h"
#include "video/yuv_planes.h"

namespace video {

class YuvFigureSink final : public render::FigureSink {
 public:
  // pixelsPerUnit: figure units to frame pixels (the frame's top left is the origin, y down,
  // as render::applyPixelProjection sets GL up); lineWidthUnits > 0, in the figures' units
  // before the matrix stack, or 0. One thread at a time.
  YuvFigureSink(float pixelsPerUnit, float lineWidthUnits, bool antialias);

  // The frame that the following calls draw into; it stays the caller's. The matrix stack is
  // reset to the identity.
  void setTarget(const YuvPlanes& planes);

  // After the frame's figures: one-pixel lines' chroma settled (below). Before anything else
  // is drawn over them.
  void finish();

  // kLines and kLineLoop are drawn; kTriangles draws nothing (only render::WideLineSink makes
  // triangles, and this sink takes the figures' lines itself).
  void begin(render::Primitive primitive) override;
  void end() override;
  void color(float red, float green, float blue, float alpha) override;
  void vertex(float x, float y) override;
  void pushMatrix() override;
  void popMatrix() override;
  void translate(float x, float y, float z) override;
  void scale(float x, float y, float z) override;

 private:
  struct Point {
    float x, y;  // frame pixels
    YuvColour colour;
  };
  void drawSegment(const Point& from, const Point& to);
  // Lines one pixel wide with hard edges, as GL rasterises them: the pixels whose diamond the
  // segment leaves.
  void drawHairline(const Point& from, const Point& to);
  // Antialiased: GL's multisampled line, a rectangle one pixel wide without caps, each
  // pixel covered by as many of GL's 4 sample positions as fall inside.
  void drawSampledHairline(const Point& from, const Point& to);
  void lightPixel(int column, int row, const YuvColour& colour, float coverage);
  void updateColour();  // colour_ from lastColour_ for the target's kind

  YuvPlanes planes_;
  float pixelsPerUnit_;
  float halfWidthUnits_;
  bool antialias_;
  SinkTransform transform_;  // units to units
  render::Primitive primitive_ = render::Primitive::kLines;
  float lastColour_[4] = {1, 1, 1, 1};  // GL's initial colour, opaque white
  YuvColour colour_;
  std::vector<Point> points_;  // kept between frames: no allocation once grown
  // One-pixel lines at 4:2:0: each pixel's own chroma, as GL's frame holds it, so that a
  // block's chroma is its four pixels' mean as converting that frame gives; the blocks lit
  // this frame. Filled from the blocks as they are when first lit.
  std::vector<std::uint8_t> pixelU_, pixelV_;
  std::vector<std::uint8_t> blockLit_;
  std::vector<int> litBlocks_;
};

}  // namespace video
