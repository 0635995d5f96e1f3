#include "video/glow_light.h"

#include <algorithm>
#include <cmath>

namespace video {

GlowLight::GlowLight(int widthPx, int heightPx, float pixelsPerUnit, float radiusPx)
    : pixelsPerUnit_(pixelsPerUnit),
      // A coarse sample every quarter of the radius: three box passes of two cells each reach
      // about it, for a few operations per sample.
      cellPx_(std::max(1, static_cast<int>(std::lround(radiusPx / 4)))),
      boxCells_(2),
      columns_(widthPx / cellPx_ + 2),
      rows_(heightPx / cellPx_ + 2) {
  const std::size_t cells = static_cast<std::size_t>(columns_) * rows_;
  red_.assign(cells, 0.0f);
  green_.assign(cells, 0.0f);
  blue_.assign(cells, 0.0f);
  scratch_.assign(std::max(columns_, rows_), 0.0f);
}

void GlowLight::clear() {
  if (lit_) {
    std::fill(red_.begin(), red_.end(), 0.0f);
    std::fill(green_.begin(), green_.end(), 0.0f);
    std::fill(blue_.begin(), blue_.end(), 0.0f);
  }
  lit_ = false;
  transform_.reset();
}

void GlowLight::begin(render::Primitive primitive) {
  primitive_ = primitive;
  points_.clear();
}

void GlowLight::end() {
  const std::size_t count = points_.size();
  if (primitive_ == render::Primitive::kLines) {
    for (std::size_t i = 0; i + 1 < count; i += 2) splat(points_[i], points_[i + 1]);
  } else if (primitive_ == render::Primitive::kLineLoop && count >= 2) {
    for (std::size_t i = 0; i < count; ++i) splat(points_[i], points_[(i + 1) % count]);
  }
  points_.clear();
}

void GlowLight::color(float red, float green, float blue, float) {
  colour_[0] = red;
  colour_[1] = green;
  colour_[2] = blue;
}

void GlowLight::vertex(float x, float y) {
  points_.push_back({transform_.x(x) * pixelsPerUnit_,
                     transform_.y(y) * pixelsPerUnit_, colour_[0],
                     colour_[1], colour_[2]});
}

void GlowLight::pushMatrix() { transform_.push(); }

void GlowLight::popMatrix() { transform_.pop(); }

void GlowLight::translate(float x, float y, float) { transform_.translate(x, y); }

void GlowLight::scale(float x, float y, float) { transform_.scale(x, y); }

// Light along the segment, about a cell apart, each share split between the four samples
// around it; a unit of length a cell long adds its colour once.
void GlowLight::splat(const Point& from, const Point& to) {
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
void GlowLight::blurChannel(std::vector<float>& channel) {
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

bool GlowLight::blur() {
  if (!lit_) return false;
  blurChannel(red_);
  blurChannel(green_);
  blurChannel(blue_);
  return true;
}

}  // namespace video
