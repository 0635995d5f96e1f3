/*
 * Builds a frame in two passes, rings then triangle, each inside its own pushed matrix. Each pass
 * reads the clock itself and works out its elapsed time from the reading PictureState kept. The
 * loudness measured in the second pass reaches the rings one frame later.
 */
#include "render/frame_composition.h"

namespace render {
namespace {

// Leaves its push open: the caller must pop once after drawing, or the next figure's translation
// would add to this one.
void enterCentredFrame(FigureSink& sink, float windowWidth, float windowHeight) {
  sink.pushMatrix();
  sink.translate(windowWidth / 2, windowHeight / 2, 0.0f);
  sink.scale(1.0f, 1.0f, 0.0f);
}

}  // namespace

void stepRings(PictureState& state, const FrameContext& context) {
  const int nowMs = context.host.elapsedMs();
  const int elapsedMs = nowMs - state.lastRingsTime;
  // Keeps the same reading the difference used, so no time is lost between steps: readings of 100
  // and 120 give 20 ms.
  state.lastRingsTime = nowMs;
  drawRings(state.rings, context.sink, context.inputs, state.loudnessLevel, elapsedMs);
  context.host.postRedisplay();
}

void stepTriangle(PictureState& state, const FrameContext& context) {
  const int nowMs = context.host.elapsedMs();
  const int elapsedMs = nowMs - state.lastTriangleTime;
  state.lastTriangleTime = nowMs;
  drawTriangle(state.triangle, context.sink, context.inputs.currentBpm, elapsedMs);
  context.host.postRedisplay();
}

void composeFrame(PictureState& state, const FrameContext& context, float windowWidth,
                  float windowHeight) {
  enterCentredFrame(context.sink, windowWidth, windowHeight);
  stepRings(state, context);
  context.sink.popMatrix();

  enterCentredFrame(context.sink, windowWidth, windowHeight);
  stepTriangle(state, context);
  state.loudnessLevel = measureLoudness(state.meter, context.readLevel, context.streamHandle);
  context.sink.popMatrix();
}

}  // namespace render
