#pragma once
// The two swinging spectrum rings and the pulse circle, drawn as one batch of separate lines.

#include "render/figure_inputs.h"
#include "render/figure_sink.h"
#include "render/look.h"

namespace render {

// The rings' animation state; lives for the whole process in the program. The start angle is
// the float nearest 1.57, just below the lower swing bound of ring 1, so ring 1 turns round on
// the first frame.
struct RingState {
  float ringAngle1 = 1.57f;  // base angle of ring 1, radians, swings over [pi/2, 3pi/2]
  int ringDirection1 = 1;    // +1 or -1
  float ringAngle2 = 1.57f;  // base angle of ring 2, radians, swings over [-pi/2, pi/2]
  int ringDirection2 = 1;    // +1 or -1
};

// Draws ring 1 (1024 lines), ring 2 (1024 lines) and the pulse circle (103 spokes) into one
// Primitive::kLines batch, each line preceded by its colour, and advances both base angles by
// elapsedMs x 0.0004 x currentBpm / 60 radians (bounce test before each update).
// loudnessLevel: the previous frame's loudness in pixels (>= 0), added to the circle's radius.
// elapsedMs: milliseconds since the previous call, any int (0 and negative only stall or reverse
// the swing). look: the lines' colours by ring and band, the spokes' colour, and whether the
// rings and the circle are drawn (a figure not drawn issues no calls; the angles move anyway).
// One thread at a time per state (the window's main thread, the renderer's composing thread).
// gain: the spectrum values and the loudness are scaled by it (1: as the design draws them).
void drawRings(RingState& state, FigureSink& sink, const FigureInputs& inputs,
               float loudnessLevel, int elapsedMs, const Look& look = Look{}, float gain = 1.0f);

}  // namespace render
