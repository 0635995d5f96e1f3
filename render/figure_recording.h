#pragma once
// A frame's figure calls kept for later: recorded on the thread that composes the frame and
// replayed, call for call, into another sink (an offscreen GL context on a drawing thread).
// The replayed sink sees exactly the sequence the figures issued, so the pixels are those of a
// direct drawing.

#include <cstdint>
#include <vector>

#include "render/figure_sink.h"

namespace render {

class FigureRecording final : public FigureSink {
 public:
  // Recording: each call appends; amortised constant time, no allocation once the buffers
  // have reached a frame's size. One thread at a time.
  void begin(Primitive primitive) override;
  void end() override;
  void color(float red, float green, float blue, float alpha) override;
  void vertex(float x, float y) override;
  void pushMatrix() override;
  void popMatrix() override;
  void translate(float x, float y, float z) override;
  void scale(float x, float y, float z) override;

  // Issues every recorded call, in order, on sink. The recording is left as it was.
  void replay(FigureSink& sink) const;
  // Forgets the calls, keeping the buffers' capacity for the next frame.
  void clear();
  // Recorded calls so far.
  std::size_t calls() const { return ops_.size(); }

 private:
  enum class Op : std::uint8_t {
    kBeginLines, kBeginLineLoop, kBeginTriangles, kEnd, kColor, kVertex, kPush, kPop, kTranslate, kScale
  };
  std::vector<Op> ops_;
  std::vector<float> values_;  // each op's arguments, in op order
};

}  // namespace render
