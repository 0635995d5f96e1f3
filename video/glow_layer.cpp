#include "video/glow_layer.h"

#include <algorithm>
#include <cmath>

namespace video {
namespace {

// code + add, rounded to nearest and kept in 0..255: the inner loop's yuvCode without libm.
inline std::uint8_t addedCode(std::uint8_t code, float add) {
  const int sum = static_cast<int>(static_cast<float>(code) + add + 256.5f) - 256;
  return static_cast<std::uint8_t>(std::clamp(sum, 0, 255));
}

}  // namespace

GlowLayer::GlowLayer(int widthPx, int heightPx, float pixelsPerUnit, float radiusPx,
                     float strength)
    : GlowLight(widthPx, heightPx, pixelsPerUnit, radiusPx), strength_(strength) {}

void GlowLayer::addTo(const YuvPlanes& planes) {
  if (planes.y == nullptr || !blur()) return;
  std::vector<float>& r = red();
  const std::vector<float>& g = green();
  const std::vector<float>& b = blue();
  const int columns = this->columns();
  const int rows = this->rows();
  const int cellPx = this->cellPx();
  // Each sample's light as offsets of luma and chroma (the conversion is linear); the frame's
  // pixels between samples take the samples' bilinear mix.
  const std::size_t cells = r.size();
  std::vector<float>& luma = r;  // reused in place: red, green and blue are read first
  cb_.resize(cells);
  cr_.resize(cells);
  std::vector<float>& cb = cb_;
  std::vector<float>& cr = cr_;
  const double gain = 255.0 * strength_;
  for (std::size_t i = 0; i < cells; ++i) {
    const YuvOffsets o = yuvOffsetsFor(gain * r[i], gain * g[i], gain * b[i]);
    luma[i] = static_cast<float>(o.y);
    cb[i] = static_cast<float>(o.u);
    cr[i] = static_cast<float>(o.v);
  }
  constexpr float kUnlit = 0.5f;  // under half a code: nothing to add
  const float inverseCell = 1.0f / static_cast<float>(cellPx);
  for (int cy = 0; cy + 1 < rows; ++cy) {
    for (int cx = 0; cx + 1 < columns; ++cx) {
      const std::size_t at = static_cast<std::size_t>(cy) * columns + cx;
      const std::size_t corners[4] = {at, at + 1, at + columns, at + columns + 1};
      float most = 0.0f;
      for (const std::size_t c : corners) {
        most = std::max({most, luma[c], std::fabs(cb[c]), std::fabs(cr[c])});
      }
      if (most < kUnlit) continue;
      const int x0 = cx * cellPx, y0 = cy * cellPx;
      const int x1 = std::min(planes.widthPx, x0 + cellPx);
      const int y1 = std::min(planes.heightPx, y0 + cellPx);
      for (int y = y0; y < y1; ++y) {
        const float fy = (y - y0) * inverseCell;
        const float left = luma[corners[0]] + (luma[corners[2]] - luma[corners[0]]) * fy;
        const float right = luma[corners[1]] + (luma[corners[3]] - luma[corners[1]]) * fy;
        std::uint8_t* row = planes.y + static_cast<std::size_t>(y) * planes.yStride;
        for (int x = x0; x < x1; ++x) {
          const float add = left + (right - left) * ((x - x0) * inverseCell);
          row[x] = addedCode(row[x], add);
        }
      }
      // Chroma: one sample per 2x2 block, at the block's first pixel.
      for (int y = y0 + (y0 & 1); y < y1; y += 2) {
        const float fy = (y - y0) * inverseCell;
        std::uint8_t* u = planes.u + static_cast<std::size_t>(y / 2) * planes.chromaStride;
        std::uint8_t* v = planes.v + static_cast<std::size_t>(y / 2) * planes.chromaStride;
        for (int x = x0 + (x0 & 1); x < x1; x += 2) {
          const float fx = (x - x0) * inverseCell;
          const float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
          float du = 0, dv = 0;
          for (int i = 0; i < 4; ++i) {
            du += cb[corners[i]] * w[i];
            dv += cr[corners[i]] * w[i];
          }
          u[x / 2] = addedCode(u[x / 2], du);
          v[x / 2] = addedCode(v[x / 2], dv);
        }
      }
    }
  }
}

}  // namespace video
