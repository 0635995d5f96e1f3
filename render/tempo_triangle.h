#pragma once
// The tempo triangle: a line loop plotted point by point from the centre and a point circling it.

#include <atomic>

#include "render/figure_sink.h"
#include "render/look.h"

namespace render {

// The triangle's animation state; lives for the whole process in the program.
struct TriangleState {
  double triangleAngle = 0.0;  // radians; only ever decreases (clockwise on the screen)
  int triangleRadius = 200;    // distance of the circling point from the centre, pixels
  int triangleCenterX = 0;     // the figure's centre in the centred frame; never changed
  int triangleCenterY = 0;
};

// Emits |x2 - x1| vertices into the primitive the caller has opened, stepping one pixel along x
// from (x1, y1) towards (x2, y2) by repeated float addition; (x2, y2) itself is never emitted and
// x1 == x2 emits nothing. Note the argument order: both x first. Sets no colour.
void plotLine(FigureSink& sink, int x1, int x2, int y1, int y2);

// Draws one Primitive::kLineLoop (a blue line, then two magenta ones) at the current angle, then
// lowers the angle by elapsedMs x 0.0008 x currentBpm / 60 radians. currentBpm is read once,
// after drawing. elapsedMs: milliseconds since the previous call. look: the base line's and the
// sides' colours (blue and magenta by default) and whether the figure is drawn; not drawn, it
// issues no calls and turns anyway. One thread at a time per state.
void drawTriangle(TriangleState& state, FigureSink& sink, const std::atomic<int>& currentBpm,
                  int elapsedMs, const Look& look = Look{});

}  // namespace render
