#include "render/figure_recording.h"

namespace render {

void FigureRecording::begin(Primitive primitive) {
  switch (primitive) {
    case Primitive::kLines: ops_.push_back(Op::kBeginLines); return;
    case Primitive::kLineLoop: ops_.push_back(Op::kBeginLineLoop); return;
    case Primitive::kTriangles: ops_.push_back(Op::kBeginTriangles); return;
  }
}

void FigureRecording::end() { ops_.push_back(Op::kEnd); }

void FigureRecording::color(float red, float green, float blue, float alpha) {
  ops_.push_back(Op::kColor);
  values_.insert(values_.end(), {red, green, blue, alpha});
}

void FigureRecording::vertex(float x, float y) {
  ops_.push_back(Op::kVertex);
  values_.insert(values_.end(), {x, y});
}

void FigureRecording::pushMatrix() { ops_.push_back(Op::kPush); }

void FigureRecording::popMatrix() { ops_.push_back(Op::kPop); }

void FigureRecording::translate(float x, float y, float z) {
  ops_.push_back(Op::kTranslate);
  values_.insert(values_.end(), {x, y, z});
}

void FigureRecording::scale(float x, float y, float z) {
  ops_.push_back(Op::kScale);
  values_.insert(values_.end(), {x, y, z});
}

void FigureRecording::replay(FigureSink& sink) const {
  const float* v = values_.data();
  for (const Op op : ops_) {
    switch (op) {
      case Op::kBeginLines: sink.begin(Primitive::kLines); break;
      case Op::kBeginLineLoop: sink.begin(Primitive::kLineLoop); break;
      case Op::kBeginTriangles: sink.begin(Primitive::kTriangles); break;
      case Op::kEnd: sink.end(); break;
      case Op::kColor: sink.color(v[0], v[1], v[2], v[3]); v += 4; break;
      case Op::kVertex: sink.vertex(v[0], v[1]); v += 2; break;
      case Op::kPush: sink.pushMatrix(); break;
      case Op::kPop: sink.popMatrix(); break;
      case Op::kTranslate: sink.translate(v[0], v[1], v[2]); v += 3; break;
      case Op::kScale: sink.scale(v[0], v[1], v[2]); v += 3; break;
    }
  }
}

void FigureRecording::clear() {
  ops_.clear();
  values_.clear();
}

}  // namespace render
