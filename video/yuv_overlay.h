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

// An image blended over a frame's planes, converted once: per pixel its luma and opacity, per
// 2x2 block its chroma and mean opacity. Placed on whole blocks of the frame (its corner moved
// to even pixels) and cut to the frame. Const once made: any thread may blend it.
class YuvImage {
 public:
  YuvImage() = default;
  YuvImage(const OverlayImage& image, int frameWidthPx, int frameHeightPx);

  // Premultiplied over what lies in frame, at opacity (0..1) times the image's own, for the
  // image's columns [fromX, toX) (in its own pixels; a block goes with its left column).
  void blend(const YuvPlanes& frame, float opacity = 1.0f, int fromX = 0,
             int toX = 1 << 30) const;

  bool empty() const { return width_ == 0 || height_ == 0; }
  int x() const { return x_; }  // its box in the frame, on whole 2x2 blocks
  int y() const { return y_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int imageX() const { return imageX_; }  // the image's own left edge in the frame

 private:
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0, imageX_ = 0;
  // Per pixel: luma above black, premultiplied (0..219), and the pixel's opacity 0..1.
  std::vector<float> luma_, alpha_;
  // Per block: chroma about its middle, premultiplied, and the block's mean opacity.
  std::vector<float> u_, v_, blockAlpha_;
  // Per pixel, for 4:4:4 frames: chroma about its middle, premultiplied.
  std::vector<float> pixelU_, pixelV_;
};

class YuvOverlay {
 public:
  // frameWidthPx x frameHeightPx: the frames' size, even. The overlay is read here only.
  // clear: the frame's colour where no background image lies (black by default), premultiplied
  // by its alpha for frames that keep one. chromaShift: the frames' (yuv_planes.h).
  YuvOverlay(const FrameOverlay& overlay, int frameWidthPx, int frameHeightPx,
             YuvColour clear = {16, 128, 128}, int chromaShift = 1);

  // The frame's first layer: the background image where there is one, clear elsewhere.
  void drawUnder(const YuvPlanes& frame) const;
  // After the figures: the title, blended over what lies there. Nothing without a title.
  void drawOver(const YuvPlanes& frame) const;

 private:
  int widthPx_, heightPx_;
  int chromaShift_;
  YuvColour clear_;
  // Empty: the clear colour. Chroma per block, or per pixel at 4:4:4.
  std::vector<std::uint8_t> backgroundY_, backgroundU_, backgroundV_;
  YuvImage title_;
};

}  // namespace video
