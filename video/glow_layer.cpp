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
    : widthPx_(widthPx),
      heightPx_(heightPx),
      pixelsPerUnit_(pixelsPerUnit),
      // A coarse sample every quarter of the radius: three box passes of two cells each reach
      // about it, for a few operations per sample.
      cellPx_(std::max(1, static_cast<int>(std::lround(radiusPx / 4)))),
      boxCells_(2),
      strength_(strength),
      columns_(widthPx / cellPx_ + 2),
      rows_(heightPx / cellPx_ + 2) {
  const std::size_t cells = static_cast<std::size_t>(columns_) * rows_;
  red_.assign(cells, 0.0f);
  green_.assign(cells, 0.0f);
  blue_.assign(cells, 0.0f);
  scratch_.assign(std::max(columns_, rows_), 0.0f);
}

void GlowLayer::clear() {
  if (lit_) {
    std::fill(red_.begin(), red_.end(), 0.0f);
    std::fill(green_.begin(), green_.end(), 0.0f);
    std::fill(blue_.begin(), blue_.end(), 0.0f);
  }
  lit_ = false;
  transform_.reset();
}

void GlowLayer::begin(render::Primitive primitive) {
  primitive_ = primitive;
  points_.clear();
}

void GlowLayer::end() {
  const std::size_t count = points_.size();
  if (primitive_ == render::Primitive::kLines) {
    for (std::size_t i = 0; i + 1 < count; i += 2) splat(points_[i], points_[i + 1]);
  } else if (primitive_ == render::Primitive::kLineLoop && count >= 2) {
    for (std::size_t i = 0; i < count; ++i) splat(points_[i], points_[(i + 1) % count]);
  }
  points_.clear();
}

void GlowLayer::color(float red, float green, float blue, float) {
  colour_[0] = red;
  colour_[1] = green;
  colour_[2] = blue;
}

void GlowLayer::vertex(float x, float y) {
  points_.push_back({transform_.x(x) * pixelsPerUnit_,
                     transform_.y(y) * pixelsPerUnit_, colour_[0],
                     colour_[1], colour_[2]});
}

void GlowLayer::pushMatrix() { transform_.push(); }

void GlowLayer::popMatrix() { transform_.pop(); }

void GlowLayer::translate(float x, float y, float) { transform_.translate(x, y); }

void GlowLayer::scale(float x, float y, float) { transform_.scale(x, y); }

// Light along the segment, about a cell apart, each share split between the four samples
// around it; a unit of length a cell long adds its colour once.
void GlowLayer::splat(const Point& from, const Point& to) {
  const float dx = to.x - from.x;
  const float dy = to.y - from.y;
  const float lengthCells = std::hypot(dx, dy) / static_cast<float>(cellPx_);
  const int steps = std::max(1, static_cast<int>(std::ceil(lengthCells)));
  const float share = std::max(lengthCells, 0.5f) / static_cast<float>(steps);
  for (int k = 0; k < steps; ++k) {
    const float t = (k + 0.5f) / static_cast<float>(steps);
    const float gx = (from.x + dx * t) / static_cast<float>(cellPx_);
    const float gy = (from.y + dy * t) / static_cast<float>(cellPx_);
    if (!(gx >= 0.0f && gy >= 0.0f) || gx >= columns_ - 1 || gy >= rows_ - 1) continue;
    const int cx = static_cast<int>(gx);
    const int cy = static_cast<int>(gy);
    const float fx = gx - cx;
    const float fy = gy - cy;
    const float r = (from.red + (to.red - from.red) * t) * share;
    const float g = (from.green + (to.green - from.green) * t) * share;
    const float b = (from.blue + (to.blue - from.blue) * t) * share;
    const std::size_t at = static_cast<std::size_t>(cy) * columns_ + cx;
    const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    const std::size_t cells[4] = {at, at + 1, at + columns_, at + columns_ + 1};
    for (int i = 0; i < 4; ++i) {
      red_[cells[i]] += r * weights[i];
      green_[cells[i]] += g * weights[i];
      blue_[cells[i]] += b * weights[i];
    }
    lit_ = true;
  }
}

// Three passes of a running box each way: close to a Gaussian, a few operations per sample.
void GlowLayer::blur(std::vector<float>& channel) {
  const int width = 2 * boxCells_ + 1;
  const auto pass = [&](float* data, int count, int stride) {
    for (int i = 0; i < count; ++i) scratch_[i] = data[static_cast<std::size_t>(i) * stride];
    float sum = 0.0f;
    for (int i = -boxCells_; i < boxCells_; ++i) {
      if (i >= 0 && i < count) sum += scratch_[i];
    }
    for (int i = 0; i < count; ++i) {
      if (i + boxCells_ < count) sum += scratch_[i + boxCells_];
      data[static_cast<std::size_t>(i) * stride] = sum / width;
      if (i - boxCells_ >= 0) sum -= scratch_[i - boxCells_];
    }
  };
  for (int repeat = 0; repeat < 3; ++repeat) {
    for (int row = 0; row < rows_; ++row) pass(channel.data() + static_cast<std::size_t>(row) * columns_, columns_, 1);
    for (int column = 0; column < columns_; ++column) pass(channel.data() + column, rows_, columns_);
  }
}

void GlowLayer::addTo(const YuvPlanes& planes) {
  if (!lit_ || planes.y == nullptr) return;
  blur(red_);
  blur(green_);
  blur(blue_);
  // Each sample's light as offsets of luma and chroma (the conversion is linear); the frame's
  // pixels between samples take the samples' bilinear mix.
  const std::size_t cells = red_.size();
  std::vector<float>& luma = red_;  // reused in place: red, green and blue are read first
  cb_.resize(cells);
  cr_.resize(cells);
  std::vector<float>& cb = cb_;
  std::vector<float>& cr = cr_;
  const double gain = 255.0 * strength_;
  for (std::size_t i = 0; i < cells; ++i) {
    const YuvOffsets o = yuvOffsetsFor(gain * red_[i], gain * green_[i], gain * blue_[i]);
    luma[i] = static_cast<float>(o.y);
    cb[i] = static_cast<float>(o.u);
    cr[i] = static_cast<float>(o.v);
  }
  constexpr float kUnlit = 0.5f;  // under half a code: nothing to add
  const float inverseCell = 1.0f / static_cast<float>(cellPx_);
  for (int cy = 0; cy + 1 < rows_; ++cy) {
    for (int cx = 0; cx + 1 < columns_; ++cx) {
      const std::size_t at = static_cast<std::size_t>(cy) * columns_ + cx;
      const std::size_t corners[4] = {at, at + 1, at + columns_, at + columns_ + 1};
      float most = 0.0f;
      for (const std::size_t c : corners) {
        most = std::max({most, luma[c], std::fabs(cb[c]), std::fabs(cr[c])});
      }
      if (most < kUnlit) continue;
      const int x0 = cx * cellPx_, y0 = cy * cellPx_;
      const int x1 = std::min(planes.widthPx, x0 + cellPx_);
      const int y1 = std::min(planes.heightPx, y0 + cellPx_);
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
