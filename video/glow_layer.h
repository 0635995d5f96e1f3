#pragma once
// An additive bloom around the figures on the CPU path: the frame's figure calls replayed into
// a coarse light buffer (each line splatted along its length in its colours), blurred, and added
// to the frame's planes, so that light adds to what lies under it. Cost grows with the lit area,
// not the frame: cells with no light are skipped.

#include <vector>

#include "render/figure_sink.h"
#include "video/sink_transform.h"
#include "video/yuv_planes.h"

namespace video {

class GlowLayer final : public render::FigureSink {
 public:
  // widthPx x heightPx frames; pixelsPerUnit as the figures' sink; radiusPx: the blur's reach in
  // frame pixels (> 0); strength: the light's gain (> 0; 1 adds a line's own colour about it).
  GlowLayer(int widthPx, int heightPx, float pixelsPerUnit, float radiusPx, float strength);

  // Forgets the last frame's light and resets the matrix stack. Then replay a frame into it.
  void clear();

  void begin(render::Primitive primitive) override;
  void end() override;
  void color(float red, float green, float blue, float alpha) override;
  void vertex(float x, float y) override;
  void pushMatrix() override;
  void popMatrix() override;
  void translate(float x, float y, float z) override;
  void scale(float x, float y, float z) override;

  // Blurs the light gathered since clear() and adds it to planes (the frame's size). One thread
  // at a time.
  void addTo(const YuvPlanes& planes);

 private:
  struct Point {
    float x, y;  // frame pixels
    float red, green, blue;
  };
  void splat(const Point& from, const Point& to);
  void blur(std::vector<float>& channel);

  int widthPx_, heightPx_;
  float pixelsPerUnit_;
  int cellPx_;       // frame pixels per coarse sample
  int boxCells_;     // each box blur pass's half width
  float strength_;
  int columns_, rows_;
  std::vector<float> red_, green_, blue_, scratch_;
  std::vector<float> cb_, cr_;  // the light's chroma offsets, made by addTo
  render::Primitive primitive_ = render::Primitive::kLines;
  float colour_[3] = {1, 1, 1};
  SinkTransform transform_;
  std::vector<Point> points_;
  bool lit_ = false;
};

}  // namespace video
