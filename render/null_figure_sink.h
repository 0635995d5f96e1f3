#pragma once
// A sink that draws nothing: for benchmarks and tests that want the figures' work without GL,
// and without a recorder's own cost.

#include "render/figure_sink.h"

namespace render {

// Every call is accepted and dropped. Any thread; costs one virtual call per figure call.
class NullFigureSink final : public FigureSink {
 public:
  void begin(Primitive) override {}
  void end() override {}
  void color(float, float, float, float) override {}
  void vertex(float, float) override {}
  void pushMatrix() override {}
  void popMatrix() override {}
  void translate(float, float, float) override {}
  void scale(float, float, float) override {}
};

}  // namespace render
