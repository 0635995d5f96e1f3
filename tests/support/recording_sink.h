#pragma once
// Test double for the figures' seam: a sink that records every call.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "render/figure_sink.h"

namespace test_support {

struct Colour {
  float red = -1, green = -1, blue = -1, alpha = -1;  // -1: no colour set yet
  bool operator==(const Colour&) const = default;
};

struct RecordedVertex {
  float x, y;
  Colour colour;  // the colour in force when the vertex was sent
};

struct RecordedPrimitive {
  render::Primitive primitive;
  std::vector<RecordedVertex> vertices;
  int colourCalls = 0;
};

struct MatrixCall {
  enum Kind { kPush, kPop, kTranslate, kScale } kind;
  float x = 0, y = 0, z = 0;
  std::size_t primitivesBefore;  // how many primitives were complete when the call came
};

// Records the figures' calls and the misuses GL would reject (nesting, vertices outside a
// primitive, popping an empty stack) as a list of faults.
class RecordingSink final : public render::FigureSink {
 public:
  std::vector<RecordedPrimitive> primitives;
  std::vector<MatrixCall> matrixCalls;
  std::vector<const char*> faults;
  int matrixDepth = 0;  // pushes minus pops
  int maxMatrixDepth = 0;

  void begin(render::Primitive primitive) override {
    if (open_) faults.push_back("begin inside a primitive");
    open_ = true;
    primitives.push_back({primitive, {}, 0});
  }
  void end() override {
    if (!open_) faults.push_back("end without begin");
    open_ = false;
  }
  void color(float red, float green, float blue, float alpha) override {
    colour_ = {red, green, blue, alpha};
    if (open_) ++primitives.back().colourCalls;
  }
  void vertex(float x, float y) override {
    if (!open_) {
      faults.push_back("vertex outside a primitive");
      return;
    }
    primitives.back().vertices.push_back({x, y, colour_});
  }
  void pushMatrix() override {
    matrix(MatrixCall::kPush, 0, 0, 0);
    maxMatrixDepth = std::max(maxMatrixDepth, ++matrixDepth);
  }
  void popMatrix() override {
    matrix(MatrixCall::kPop, 0, 0, 0);
    if (--matrixDepth < 0) faults.push_back("pop of an empty stack");
  }
  void translate(float x, float y, float z) override { matrix(MatrixCall::kTranslate, x, y, z); }
  void scale(float x, float y, float z) override { matrix(MatrixCall::kScale, x, y, z); }

  bool open() const { return open_; }

 private:
  void matrix(MatrixCall::Kind kind, float x, float y, float z) {
    if (open_) faults.push_back("matrix call inside a primitive");
    matrixCalls.push_back({kind, x, y, z, primitives.size()});
  }

  bool open_ = false;
  Colour colour_;
};

}  // namespace test_support
