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
                       YuvColour clear)
    : widthPx_(frameWidthPx), heightPx_(frameHeightPx), clear_(clear) {
  const int blocksAcross = (frameWidthPx + 1) / 2;
  const int blocksDown = (frameHeightPx + 1) / 2;
  if (!overlay.background.empty()) {
    // Over black: a premultiplied pixel is the colour shown.
    backgroundY_.resize(static_cast<std::size_t>(frameWidthPx) * frameHeightPx);
    backgroundU_.resize(static_cast<std::size_t>(blocksAcross) * blocksDown);
    backgroundV_.resize(backgroundU_.size());
    for (int by = 0; by < blocksDown; ++by) {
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
  const OverlayImage& title = overlay.title;
  if (title.empty()) return;
  titleX_ = std::clamp(title.xPx, 0, frameWidthPx) & ~1;
  titleY_ = std::clamp(title.yPx, 0, frameHeightPx) & ~1;
  titleWidth_ = ((std::min(title.xPx + title.widthPx, frameWidthPx) - titleX_ + 1) & ~1);
  titleHeight_ = ((std::min(title.yPx + title.heightPx, frameHeightPx) - titleY_ + 1) & ~1);
  titleWidth_ = std::max(0, std::min(titleWidth_, frameWidthPx - titleX_));
  titleHeight_ = std::max(0, std::min(titleHeight_, frameHeightPx - titleY_));
  titleLuma_.resize(static_cast<std::size_t>(titleWidth_) * titleHeight_);
  titleAlpha_.resize(titleLuma_.size());
  const std::size_t blocks = static_cast<std::size_t>((titleWidth_ + 1) / 2) * ((titleHeight_ + 1) / 2);
  titleU_.resize(blocks);
  titleV_.resize(blocks);
  titleBlockAlpha_.resize(blocks);
  for (int by = 0; 2 * by < titleHeight_; ++by) {
    for (int bx = 0; 2 * bx < titleWidth_; ++bx) {
      double mean[4] = {0, 0, 0, 0};
      int pixels = 0;
      for (int y = 2 * by; y < std::min(2 * by + 2, titleHeight_); ++y) {
        for (int x = 2 * bx; x < std::min(2 * bx + 2, titleWidth_); ++x) {
          const std::uint8_t* p = pixelAt(title, titleX_ + x, titleY_ + y);
          const std::size_t at = static_cast<std::size_t>(y) * titleWidth_ + x;
          titleLuma_[at] = static_cast<float>(yuvOffsetsFor(p[0], p[1], p[2]).y);
          titleAlpha_[at] = static_cast<float>(p[3] / 255.0);
          for (int c = 0; c < 4; ++c) mean[c] += p[c];
          ++pixels;
        }
      }
      const YuvOffsets chroma = yuvOffsetsFor(mean[0] / pixels, mean[1] / pixels, mean[2] / pixels);
      const std::size_t at = static_cast<std::size_t>(by) * ((titleWidth_ + 1) / 2) + bx;
      titleU_[at] = static_cast<float>(chroma.u);
      titleV_[at] = static_cast<float>(chroma.v);
      titleBlockAlpha_[at] = static_cast<float>(mean[3] / pixels / 255.0);
    }
  }
}

void YuvOverlay::drawUnder(const YuvPlanes& frame) const {
  const int blocksAcross = (widthPx_ + 1) / 2;
  const int blocksDown = (heightPx_ + 1) / 2;
  for (int y = 0; y < heightPx_; ++y) {
    std::uint8_t* row = frame.y + static_cast<std::ptrdiff_t>(y) * frame.yStride;
    if (backgroundY_.empty()) {
      std::memset(row, clear_.y, static_cast<std::size_t>(widthPx_));
    } else {
      std::memcpy(row, &backgroundY_[static_cast<std::size_t>(y) * widthPx_],
                  static_cast<std::size_t>(widthPx_));
    }
  }
  for (int y = 0; y < blocksDown; ++y) {
    std::uint8_t* u = frame.u + static_cast<std::ptrdiff_t>(y) * frame.chromaStride;
    std::uint8_t* v = frame.v + static_cast<std::ptrdiff_t>(y) * frame.chromaStride;
    if (backgroundU_.empty()) {
      std::memset(u, clear_.u, static_cast<std::size_t>(blocksAcross));
      std::memset(v, clear_.v, static_cast<std::size_t>(blocksAcross));
    } else {
      std::memcpy(u, &backgroundU_[static_cast<std::size_t>(y) * blocksAcross],
                  static_cast<std::size_t>(blocksAcross));
      std::memcpy(v, &backgroundV_[static_cast<std::size_t>(y) * blocksAcross],
                  static_cast<std::size_t>(blocksAcross));
    }
  }
}

void YuvOverlay::drawOver(const YuvPlanes& frame) const {
  // Premultiplied over: shown = title + (1 - alpha) x what lies under, about black's codes.
  const auto over = [](std::uint8_t under, float title, float alpha, float zero) {
    return yuvCode(zero + title + (1.0f - alpha) * (static_cast<float>(under) - zero));
  };
  for (int y = 0; y < titleHeight_; ++y) {
    std::uint8_t* row =
        frame.y + static_cast<std::ptrdiff_t>(titleY_ + y) * frame.yStride + titleX_;
    const std::size_t at = static_cast<std::size_t>(y) * titleWidth_;
    for (int x = 0; x < titleWidth_; ++x) {
      if (titleAlpha_[at + x] > 0.0f || titleLuma_[at + x] > 0.0f) {
        row[x] = over(row[x], titleLuma_[at + x], titleAlpha_[at + x], 16.0f);
      }
    }
  }
  const int blocksAcross = (titleWidth_ + 1) / 2;
  for (int by = 0; 2 * by < titleHeight_; ++by) {
    const std::ptrdiff_t offset =
        static_cast<std::ptrdiff_t>(titleY_ / 2 + by) * frame.chromaStride + titleX_ / 2;
    std::uint8_t* u = frame.u + offset;
    std::uint8_t* v = frame.v + offset;
    for (int bx = 0; bx < blocksAcross; ++bx) {
      const std::size_t at = static_cast<std::size_t>(by) * blocksAcross + bx;
      if (titleBlockAlpha_[at] <= 0.0f) continue;
      u[bx] = over(u[bx], titleU_[at], titleBlockAlpha_[at], 128.0f);
      v[bx] = over(v[bx], titleV_[at], titleBlockAlpha_[at], 128.0f);
    }
  }
}

}  // namespace video
