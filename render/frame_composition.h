#pragma once
// One frame's picture: the centred frame and each figure's own timing step. The host pushes
// its clock and the loudness into every frame (FrameInputs); the figures pull nothing.

#include "render/figure_inputs.h"
#include "render/figure_sink.h"
#include "render/look.h"
#include "render/spectrum_rings.h"
#include "render/tempo_triangle.h"

namespace render {

// What the host hands a frame.
struct FrameInputs {
  // The host's clock, in ms since it started: glutGet(GLUT_ELAPSED_TIME) in the window, the
  // frame's whole milliseconds of audio in a render. Each figure is moved by the difference to
  // the reading at its own previous step.
  int elapsedMs = 0;
  // Pixels (100 x the first channel's RMS over 50 ms, >= 0), added to the pulse circle's radius.
  // The host measures it after drawing a frame (measureLoudness) and pushes it into the next,
  // so a frame shows the previous frame's loudness and the first frame 0.
  float loudnessLevel = 0.0f;
  // The host's level for the music's loudness: ring lines, the loudness and the spokes are
  // scaled by it, so a quiet master moves the figures as a loud one does. 1: as drawn.
  float gain = 1.0f;
};

// Everything the picture keeps from frame to frame; one instance per track.
struct PictureState {
  RingState rings;
  TriangleState triangle;
  int lastRingsTime = 0;     // host's elapsed ms at the previous stepRings; 0 before the first
  int lastTriangleTime = 0;  // the same for stepTriangle
};

// Hands drawRings the ms since the previous stepRings (the first call: since the host's clock
// started), in look's colours. One thread at a time per state.
void stepRings(PictureState& state, FigureSink& sink, const FigureInputs& figures,
               const FrameInputs& frame, const Look& look = Look{});

// The same for drawTriangle with its own previous time.
void stepTriangle(PictureState& state, FigureSink& sink, const FigureInputs& figures,
                  const FrameInputs& frame, const Look& look = Look{});

// How much larger than the design the figures are drawn in a frame of that size (units or
// pixels, > 0): exactly 1 for look.span 0, else what makes kUsualReachUnits span look.span of
// the shorter side. Pure.
float figureScale(const Look& look, float windowWidth, float windowHeight);

// Pushes, translates to the window centre (halves in float), flattens z, scales by figureScale,
// steps the rings, pops;
// the same around the triangle. Leaves the matrix stack as it found it. windowWidth,
// windowHeight: pixels, > 0. look: the figures' colours and which are drawn (the background is
// the host's clear colour). One thread at a time per state; costs 2 x 1024 ring lines, 103
// spokes and the triangle's points (see the figures).
void composeFrame(PictureState& state, FigureSink& sink, const FigureInputs& figures,
                  const FrameInputs& frame, float windowWidth, float windowHeight,
                  const Look& look = Look{});

// A host for tests and benchmarks: its clock moves by frameMs before every frame and the
// loudness is whatever was set. Single thread.
class ManualFrameHost {
 public:
  explicit ManualFrameHost(int frameMs = 20, float loudnessLevel = 0.0f)
      : frameMs_(frameMs), loudnessLevel_(loudnessLevel) {}

  // The next frame's inputs: the clock moved on by frameMs, the loudness set last.
  FrameInputs nextFrame() {
    elapsedMs_ += frameMs_;
    return {elapsedMs_, loudnessLevel_};
  }
  void setLoudness(float loudnessLevel) { loudnessLevel_ = loudnessLevel; }
  int elapsedMs() const { return elapsedMs_; }

 private:
  int frameMs_;
  float loudnessLevel_;
  int elapsedMs_ = 0;
};

}  // namespace render
