#include "render/frame_composition.h"

#include <algorithm>

namespace render {
namespace {

void enterCentredFrame(FigureSink& sink, float windowWidth, float windowHeight, float scale) {
  sink.pushMatrix();
  sink.translate(windowWidth / 2, windowHeight / 2, 0.0f);
  sink.scale(scale, scale, 0.0f);
}

}  // namespace

float figureScale(const Look& look, float windowWidth, float windowHeight) {
  if (look.span <= 0.0f) return 1.0f;
  return std::min(look.span, kMaxSpan) * std::min(windowWidth, windowHeight) /
         (2.0f * kUsualReachUnits);
}

void stepRings(PictureState& state, FigureSink& sink, const FigureInputs& figures,
               const FrameInputs& frame, const Look& look) {
  const int elapsedMs = frame.elapsedMs - state.lastRingsTime;
  state.lastRingsTime = frame.elapsedMs;
  drawRings(state.rings, sink, figures, frame.loudnessLevel, elapsedMs, look, frame.gain);
}

void stepTriangle(PictureState& state, FigureSink& sink, const FigureInputs& figures,
                  const FrameInputs& frame, const Look& look) {
  const int elapsedMs = frame.elapsedMs - state.lastTriangleTime;
  state.lastTriangleTime = frame.elapsedMs;
  drawTriangle(state.triangle, sink, figures.currentBpm, elapsedMs, look);
}

void composeFrame(PictureState& state, FigureSink& sink, const FigureInputs& figures,
                  const FrameInputs& frame, float windowWidth, float windowHeight,
                  const Look& look) {
  const float scale = figureScale(look, windowWidth, windowHeight);
  enterCentredFrame(sink, windowWidth, windowHeight, scale);
  stepRings(state, sink, figures, frame, look);
  sink.popMatrix();

  enterCentredFrame(sink, windowWidth, windowHeight, scale);
  stepTriangle(state, sink, figures, frame, look);
  sink.popMatrix();
}

}  // namespace render
