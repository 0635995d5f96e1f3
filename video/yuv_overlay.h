#pragma once
// A render's overlays (video/frame_overlay.h) converted once to the video frame's YUV planes,
// for frames drawn on the CPU: the background copied in as the frame's first layer, the title
// blended over the figures by its alpha. Made before the drawing starts; const afterwards, so
// every drawing thread may use one.

#include <cstdint>
#include <vector>

#include "video/frame_overlay.h"
#include "video/yuv_planes.h"

namespace video {

class YuvOverlay {
 public:
  // frameWidthPx x frameHeightPx: the frames' size, even. The overlay is read here only.
  // clear: the frame's colour where no background image lies (black by default).
  YuvOverlay(const FrameOverlay& overlay, int frameWidthPx, int frameHeightPx,
             YuvColour clear = {16, 128, 128});

  // The frame's first layer: the background image where there is one, clear elsewhere.
  void drawUnder(const YuvPlanes& frame) const;
  // After the figures: the title, blended over what lies there. Nothing without a title.
  void drawOver(const YuvPlanes& frame) const;

 private:
  int widthPx_, heightPx_;
  YuvColour clear_;
  std::vector<std::uint8_t> backgroundY_, backgroundU_, backgroundV_;  // empty: black
  // The title's box, on whole 2x2 blocks, in pixels.
  int titleX_ = 0, titleY_ = 0, titleWidth_ = 0, titleHeight_ = 0;
  // Per pixel: luma above black, premultiplied (0..219), and the pixel's opacity 0..1.
  std::vector<float> titleLuma_, titleAlpha_;
  // Per block: chroma about its middle, premultiplied, and the block's mean opacity.
  std::vector<float> titleU_, titleV_, titleBlockAlpha_;
};

}  // namespace video
