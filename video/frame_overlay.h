#pragma once
// What a render may put around the figures: a background image under them and a title clear
// of them. The images are made once (background_image.h, title_text.h) and drawn on every
// drawing thread, converted to YUV once (yuv_overlay.h) or on its own GL context (gl_overlay.h).

#include <cstdint>
#include <vector>

namespace video {

// An image in frame pixels: RGBA, top row first, colours premultiplied by alpha.
struct OverlayImage {
  int xPx = 0, yPx = 0;  // its top left corner in the frame
  int widthPx = 0, heightPx = 0;
  std::vector<std::uint8_t> rgba;
  bool empty() const { return rgba.empty(); }
};

struct FrameOverlay {
  OverlayImage background;  // covers the frame when present
  OverlayImage title;
  bool empty() const { return background.empty() && title.empty(); }
};

// How far the figures may reach from the centre at the design's size, in units (the short side
// is 720 units: the rings start at 200 and grow with the spectrum; the loudest peaks touch the
// frame's edge). The title keeps clear of the usual reach instead (frame_shape.h).
inline constexpr float kFigureReachUnits = 360.0f;

}  // namespace video
