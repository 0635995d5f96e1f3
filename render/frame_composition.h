#pragma once
// One frame's picture: the centred frame, each figure's own timing step, and the loudness
// measured last for the next frame's pulse circle.

#include "audio/engine.h"
#include "render/figure_inputs.h"
#include "render/figure_sink.h"
#include "render/frame_host.h"
#include "render/loudness_meter.h"
#include "render/spectrum_rings.h"
#include "render/tempo_triangle.h"

namespace render {

// Everything the picture keeps from frame to frame; one instance for the whole process.
struct PictureState {
  RingState rings;
  TriangleState triangle;
  LoudnessMeter meter;
  int lastRingsTime = 0;      // host's elapsed ms at the previous stepRings; 0 before the first
  int lastTriangleTime = 0;   // the same for stepTriangle
  float loudnessLevel = 0.0f; // pixels; measured at the end of a frame, drawn in the next
};

// Where a frame goes and what it reads. References must outlive the call.
struct FrameContext {
  FigureSink& sink;
  FrameHost& host;
  FigureInputs inputs;
  LevelReader readLevel;
  audio::Handle streamHandle;
};

// Reads the host's clock, hands drawRings the ms since the previous stepRings (the first call:
// since the window library started), then asks for a redisplay. Main thread only.
void stepRings(PictureState& state, const FrameContext& context);

// The same for drawTriangle with its own previous time.
void stepTriangle(PictureState& state, const FrameContext& context);

// Pushes, translates to the window centre (halves in float), flattens z, steps the rings, pops;
// the same around the triangle, with the loudness measured before the second pop. Leaves the
// matrix stack as it found it. windowWidth, windowHeight: pixels, > 0. Main thread only.
void composeFrame(PictureState& state, const FrameContext& context, float windowWidth,
                  float windowHeight);

}  // namespace render
