#pragma once
// How the picture fits an output frame of any shape: the figures are drawn in the live
// window's units, in which the frame's shorter side is 720 long, and scaled to the frame's
// pixels, so that they fill a portrait or square frame as they fill a landscape one and stay
// centred in all of them.

#include "render/look.h"

namespace video {

// The live window's height: the figures were designed for it.
inline constexpr float kShortSideUnits = 720.0f;

struct FrameShape {
  float frameWidth;     // units across; kShortSideUnits when the frame is portrait or square
  float frameHeight;    // units down; kShortSideUnits when the frame is landscape or square
  float pixelsPerUnit;  // the frame's shorter side in pixels / kShortSideUnits
};

// The shape of a widthPx x heightPx frame (both > 0). Landscape frames get the frame they always
// had: 720 units high, as wide as their aspect ratio makes them. Pure; any thread.
FrameShape frameShapeFor(int widthPx, int heightPx);

// How far from the centre, in this frame's pixels, the figures drawn in look usually reach
// (render::kUsualReachUnits, scaled as the figures are): what text keeps clear of. Pure.
double figureReachPx(const FrameShape& shape, const render::Look& look);

// A line width given in pixels at 720p, in this frame's pixels (it grows with the shorter side).
float linePixelsFor(const FrameShape& shape, float lineWidthAt720pPx);

}  // namespace video
