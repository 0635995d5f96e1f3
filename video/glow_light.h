#pragma once
// The light of a bloom about the figures: the frame's figure calls replayed into a coarse
// buffer (each line splatted along its length in its colours), then blurred. The render adds it
// to its planes (glow_layer.h); the live window draws it over its frame as a texture. Cost grows
// with the lines' length and the coarse grid, not the frame's pixels.

#include <vector>

#include "render/figure_sink.h"
#include "video/sink_transform.h"

namespace video {

class GlowLight : public render::FigureSink {
 public:
  // widthPx x heightPx frames; pixelsPerUnit as the figures' sink; radiusPx: the blur's reach in
  // frame pixels (> 0).
  GlowLight(int widthPx, int heightPx, float pixelsPerUnit, float radiusPx);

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

  // Blurs the light gathered since clear(), once. false when nothing was lit (the grid is then
  // all 0). One thread at a time.
  bool blur();

  // The grid: sample (c, r) stands for frame pixel (c x cellPx, r x cellPx); a frame pixel
  // between samples takes their bilinear mix. Each channel columns x rows, row by row; a line's
  // colour 1 a cell long adds about 1 before the blur.
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  int cellPx() const { return cellPx_; }
  std::vector<float>& red() { return red_; }
  std::vector<float>& green() { return green_; }
  std::vector<float>& blue() { return blue_; }

 private:
  struct Point {
    float x, y;  // frame pixels
    float red, green, blue;
  };
  void splat(const Point& from, const Point& to);
  void blurChannel(std::vector<float>& channel);

  float pixelsPerUnit_;
  int cellPx_;    // frame pixels per coarse sample
  int boxCells_;  // each box blur pass's half width
  int columns_, rows_;
  std::vector<float> red_, green_, blue_, scratch_;
  render::Primitive primitive_ = render::Primitive::kLines;
  float colour_[3] = {1, 1, 1};
  SinkTransform transform_;
  std::vector<Point> points_;
  bool lit_ = false;
};

}  // namespace video
