#pragma once
// The figures' sink in the program: each call is the immediate-mode OpenGL call of its name.

#include "render/figure_sink.h"

namespace render {

// Draws into the GL context current on the calling thread (the window's, or a drawing thread's
// own offscreen one), from that thread only.
class GlFigureSink final : public FigureSink {
 public:
  void begin(Primitive primitive) override;
  void end() override;
  void color(float red, float green, float blue, float alpha) override;
  void vertex(float x, float y) override;
  void pushMatrix() override;
  void popMatrix() override;
  void translate(float x, float y, float z) override;
  void scale(float x, float y, float z) override;
};

}  // namespace render
