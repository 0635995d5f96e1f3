#include "video/yuv_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace video {
namespace {

// The image's premultiplied pixel at frame (x, y): transparent outside it.
const std::uint8_t* pixelAt(const OverlayImage& image, int x, int y) {
  static const std::uint8_t kNone[4] = {0, 0, 0, 0};
  const int ix = x - image.xPx;
  const int iy = y - image.yPx;
  if (ix < 0 || iy < 0 || ix >= image.widthPx || iy >= image.heightPx) return kNone;
  return &image.rgba[(static_cast<std::size_t>(iy) * image.widthPx + ix) * 4];
}

}  // namespace

YuvOverlay::YuvOverlay(const FrameOverlay& overlay, int frameWidthPx, int frameHeightPx,
                       YuvColour clear, int chromaShift)
    : widthPx_(frameWidthPx), heightPx_(frameHeightPx), chromaShift_(chromaShift), clear_(clear) {
  const int blocksAcross = (frameWidthPx + 1) / 2;
  const int blocksDown = (frameHeightPx + 1) / 2;
  if (!overlay.background.empty()) {
    // Over black: a premultiplied pixel is the colour shown.
    backgroundY_.resize(static_cast<std::size_t>(frameWidthPx) * frameHeightPx);
    backgroundU_.resize(static_cast<std::size_t>(blocksAcross) * blocksDown);
    backgroundV_.resize(backgroundU_.size());
    if (chromaShift_ == 0) {
      // 4:4:4: each pixel's own chroma, kept in the same vectors.
      backgroundU_.resize(backgroundY_.size());
      backgroundV_.resize(backgroundY_.size());
      for (int y = 0; y < frameHeightPx; ++y) {
        for (int x = 0; x < frameWidthPx; ++x) {
          const std::uint8_t* p = pixelAt(overlay.background, x, y);
          const YuvOffsets chroma = yuvOffsetsFor(p[0], p[1], p[2]);
          const std::size_t at = static_cast<std::size_t>(y) * frameWidthPx + x;
          backgroundY_[at] = yuvCode(16.0 + chroma.y);
          backgroundU_[at] = yuvCode(128.0 + chroma.u);
          backgroundV_[at] = yuvCode(128.0 + chroma.v);
        }
      }
    }
    for (int by = 0; by < blocksDown && chromaShift_ == 1; ++by) {
      for (int bx = 0; bx < blocksAcross; ++bx) {
        double mean[3] = {0, 0, 0};
        int pixels = 0;
        for (int y = 2 * by; y < std::min(2 * by + 2, frameHeightPx); ++y) {
          for (int x = 2 * bx; x < std::min(2 * bx + 2, frameWidthPx); ++x) {
            const std::uint8_t* p = pixelAt(overlay.background, x, y);
            backgroundY_[static_cast<std::size_t>(y) * frameWidthPx + x] =
                yuvCode(16.0 + yuvOffsetsFor(p[0], p[1], p[2]).y);
            for (int c = 0; c < 3; ++c) mean[c] += p[c];
            ++pixels;
          }
        }
        const YuvOffsets chroma = yuvOffsetsFor(mean[0] / pixels, mean[1] / pixels, mean[2] / pixels);
        backgroundU_[static_cast<std::size_t>(by) * blocksAcross + bx] = yuvCode(128.0 + chroma.u);
        backgroundV_[static_cast<std::size_t>(by) * blocksAcross + bx] = yuvCode(128.0 + chroma.v);
      }
    }
  }
  if (!overlay.title.empty()) title_ = YuvImage(overlay.title, frameWidthPx, frameHeightPx);
}

YuvImage::YuvImage(const OverlayImage& image, int frameWidthPx, int frameHeightPx)
    : imageX_(image.xPx) {
  x_ = std::clamp(image.xPx, 0, frameWidthPx) & ~1;
  y_ = std::clamp(image.yPx, 0, frameHeightPx) & ~1;
  width_ = ((std::min(image.xPx + image.widthPx, frameWidthPx) - x_ + 1) & ~1);
  height_ = ((std::min(image.yPx + image.heightPx, frameHeightPx) - y_ + 1) & ~1);
  width_ = std::max(0, std::min(width_, frameWidthPx - x_));
  height_ = std::max(0, std::min(height_, frameHeightPx - y_));
  luma_.resize(static_cast<std::size_t>(width_) * height_);
  alpha_.resize(luma_.size());
  const std::size_t blocks = static_cast<std::size_t>((width_ + 1) / 2) * ((height_ + 1) / 2);
  u_.resize(blocks);
  v_.resize(blocks);
  blockAlpha_.resize(blocks);
  pixelU_.resize(luma_.size());
  pixelV_.resize(luma_.size());
  for (int by = 0; 2 * by < height_; ++by) {
    for (int bx = 0; 2 * bx < width_; ++bx) {
      double mean[4] = {0, 0, 0, 0};
      int pixels = 0;
      for (int y = 2 * by; y < std::min(2 * by + 2, height_); ++y) {
        for (int x = 2 * bx; x < std::min(2 * bx + 2, width_); ++x) {
          const std::uint8_t* p = pixelAt(image, x_ + x, y_ + y);
          const std::size_t at = static_cast<std::size_t>(y) * width_ + x;
          const YuvOffsets pixel = yuvOffsetsFor(p[0], p[1], p[2]);
          luma_[at] = static_cast<float>(pixel.y);
          pixelU_[at] = static_cast<float>(pixel.u);
          pixelV_[at] = static_cast<float>(pixel.v);
          alpha_[at] = static_cast<float>(p[3] / 255.0);
          for (int c = 0; c < 4; ++c) mean[c] += p[c];
          ++pixels;
        }
      }
      const YuvOffsets chroma = yuvOffsetsFor(mean[0] / pixels, mean[1] / pixels, mean[2] / pixels);
      const std::size_t at = static_cast<std::size_t>(by) * ((width_ + 1) / 2) + bx;
      u_[at] = static_cast<float>(chroma.u);
      v_[at] = static_cast<float>(chroma.v);
      blockAlpha_[at] = static_cast<float>(mean[3] / pixels / 255.0);
    }
  }
}

void YuvImage::blend(const YuvPlanes& frame, float opacity, int fromX, int toX) const {
  // Premultiplied over: shown = image + (1 - alpha) x what lies under, about black's codes.
  // Rounded as yuvCode rounds, without its library call: a float's value plus 0.5 is exact in
  // double, so truncating it and clamping gives lround's code for every value.
  const auto over = [opacity](std::uint8_t under, float image, float alpha, float zero) {
    const double value =
        zero + opacity * image + (1.0f - opacity * alpha) * (static_cast<float>(under) - zero);
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(value + 0.5), 0, 255));
  };
  // The image's columns in this box's own.
  const int from = std::clamp(fromX + imageX_ - x_, 0, width_);
  const int to = std::clamp(toX > (1 << 29) ? width_ : toX + imageX_ - x_, from, width_);
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* row = frame.y + static_cast<std::ptrdiff_t>(y_ + y) * frame.yStride + x_;
    const std::size_t at = static_cast<std::size_t>(y) * width_;
    for (int x = from; x < to; ++x) {
      if (alpha_[at + x] > 0.0f || luma_[at + x] > 0.0f) {
        row[x] = over(row[x], luma_[at + x], alpha_[at + x], 16.0f);
      }
    }
    if (frame.a) {
      // Alpha goes over as premultiplied colours do: an opaque image's alpha is 255.
      std::uint8_t* alpha = frame.a + static_cast<std::ptrdiff_t>(y_ + y) * frame.alphaStride + x_;
      for (int x = from; x < to; ++x) {
        if (alpha_[at + x] > 0.0f) alpha[x] = over(alpha[x], 255.0f * alpha_[at + x], alpha_[at + x], 0.0f);
      }
    }
    if (frame.chromaShift == 0) {
      const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y_ + y) * frame.chromaStride + x_;
      std::uint8_t* u = frame.u + offset;
      std::uint8_t* v = frame.v + offset;
      for (int x = from; x < to; ++x) {
        if (alpha_[at + x] <= 0.0f) continue;
        u[x] = over(u[x], pixelU_[at + x], alpha_[at + x], 128.0f);
        v[x] = over(v[x], pixelV_[at + x], alpha_[at + x], 128.0f);
      }
    }
  }
  if (frame.chromaShift == 0) return;
  const int blocksAcross = (width_ + 1) / 2;
  for (int by = 0; 2 * by < height_; ++by) {
    const std::ptrdiff_t offset =
        static_cast<std::ptrdiff_t>(y_ / 2 + by) * frame.chromaStride + x_ / 2;
    std::uint8_t* u = frame.u + offset;
    std::uint8_t* v = frame.v + offset;
    for (int bx = (from + 1) / 2; 2 * bx < to; ++bx) {
      const std::size_t at = static_cast<std::size_t>(by) * blocksAcross + bx;
      if (blockAlpha_[at] <= 0.0f) continue;
      u[bx] = over(u[bx], u_[at], blockAlpha_[at], 128.0f);
      v[bx] = over(v[bx], v_[at], blockAlpha_[at], 128.0f);
    }
  }
}

void YuvOverlay::drawUnder(const YuvPlanes& frame) const {
  for (int y = 0; y < heightPx_; ++y) {
    std::uint8_t* row = frame.y + static_cast<std::ptrdiff_t>(y) * frame.yStride;
    if (backgroundY_.empty()) {
      std::memset(row, clear_.y, static_cast<std::size_t>(widthPx_));
    } else {
      std::memcpy(row, &backgroundY_[static_cast<std::size_t>(y) * widthPx_],
                  static_cast<std::size_t>(widthPx_));
    }
    if (frame.a) {
      // A background image covers the frame; the clear colour keeps its own alpha.
      std::memset(frame.a + static_cast<std::ptrdiff_t>(y) * frame.alphaStride,
                  backgroundY_.empty() ? clear_.a : 255, static_cast<std::size_t>(widthPx_));
    }
  }
  const int shift = chromaShift_;
  const int across = (widthPx_ + (1 << shift) - 1) >> shift;
  const int down = (heightPx_ + (1 << shift) - 1) >> shift;
  for (int y = 0; y < down; ++y) {
    std::uint8_t* u = frame.u + static_cast<std::ptrdiff_t>(y) * frame.chromaStride;
    std::uint8_t* v = frame.v + static_cast<std::ptrdiff_t>(y) * frame.chromaStride;
    if (backgroundU_.empty()) {
      std::memset(u, clear_.u, static_cast<std::size_t>(across));
      std::memset(v, clear_.v, static_cast<std::size_t>(across));
    } else {
      std::memcpy(u, &backgroundU_[static_cast<std::size_t>(y) * across],
                  static_cast<std::size_t>(across));
      std::memcpy(v, &backgroundV_[static_cast<std::size_t>(y) * across],
                  static_cast<std::size_t>(across));
    }
  }
}

void YuvOverlay::drawOver(const YuvPlanes& frame) const {
  if (!title_.empty()) title_.blend(frame);
}

}  // namespace video
