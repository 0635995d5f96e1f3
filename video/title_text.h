#pragma once
// A render's title: text laid out and drawn into an image with Pango and Cairo.

#include <string>

#include "video/frame_overlay.h"
#include "video/frame_shape.h"

namespace video {

// Lays text (UTF-8, any script) out in white on a soft shadow, in the frame's bottom left
// corner, sized with the figures (28 units high) and cut short with an ellipsis where it
// would come within kFigureReachUnits of the centre. false with *error set when the text
// stack fails. Any thread.
bool layOutTitle(const std::string& text, int widthPx, int heightPx, const FrameShape& shape,
                 OverlayImage* out, std::string* error);

}  // namespace video
