#include "render/frame_composition.h"

namespace render {
namespace {

void enterCentredFrame(FigureSink& sink, float windowWidth, float windowHeight) {
  sink.pushMatrix();
  sink.translate(windowWidth / 2, windowHeight / 2, 0.0f);
  sink.scale(1.0f, 1.0f, 0.0f);
}

}  // namespace

void stepRings(PictureState& state, FigureSink& sink, const FigureInputs& figures,
               const FrameInputs& frame, const Look& look) {
  const int elapsedMs = frame.elapsedMs - state.lastRingsTime;
  state.lastRingsTime = frame.elapsedMs;
  drawRings(state.rings, sink, figures, frame.loudnessLevel, elapsedMs, look);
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
  enterCentredFrame(sink, windowWidth, windowHeight);
  stepRings(state, sink, figures, frame, look);
  sink.popMatrix();

  enterCentredFrame(sink, windowWidth, windowHeight);
  stepTriangle(state, sink, figures, frame, look);
  sink.popMatrix();
}

}  // namespace render
