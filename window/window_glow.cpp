#include "window/window_glow.h"

#include <GL/gl.h>

#include <algorithm>

namespace window {

WindowGlow::~WindowGlow() {
  if (texture_ != 0) glDeleteTextures(1, &texture_);
}

render::FigureSink& WindowGlow::light(int widthPx, int heightPx, const render::Look& look) {
  const float radiusPx = look.glowRadius * static_cast<float>(std::min(widthPx, heightPx)) / 720.0f;
  if (!light_ || widthPx != widthPx_ || heightPx != heightPx_ || radiusPx != radiusPx_) {
    // The window's figures are drawn in its pixels.
    light_ = std::make_unique<video::GlowLight>(widthPx, heightPx, 1.0f, std::max(1.0f, radiusPx));
    widthPx_ = widthPx;
    heightPx_ = heightPx;
    radiusPx_ = radiusPx;
  }
  light_->clear();
  return *light_;
}

void WindowGlow::draw(int widthPx, int heightPx, const render::Look& look) {
  if (!light_ || !light_->blur()) return;
  const int columns = light_->columns();
  const int rows = light_->rows();
  const std::vector<float>& red = light_->red();
  const std::vector<float>& green = light_->green();
  const std::vector<float>& blue = light_->blue();
  // Only the samples that light a pixel by half a code or more are drawn: the rest of the
  // window is left to the figures, which saves the renderer most of its pixels.
  const float unlit = 0.5f / 255.0f / look.glow;
  int left = columns, right = -1, top = rows, bottom = -1;
  for (int r = 0; r < rows; ++r) {
    const std::size_t row = static_cast<std::size_t>(r) * columns;
    for (int c = 0; c < columns; ++c) {
      if (red[row + c] < unlit && green[row + c] < unlit && blue[row + c] < unlit) continue;
      left = std::min(left, c);
      right = std::max(right, c);
      top = std::min(top, r);
      bottom = std::max(bottom, r);
    }
  }
  if (right < left) return;
  const int width = right - left + 1, height = bottom - top + 1;
  texels_.resize(static_cast<std::size_t>(width) * height * 3);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const std::size_t from = static_cast<std::size_t>(top + r) * columns + left + c;
      float* to = &texels_[(static_cast<std::size_t>(r) * width + c) * 3];
      to[0] = red[from] * look.glow;
      to[1] = green[from] * look.glow;
      to[2] = blue[from] * look.glow;
    }
  }
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT | GL_TEXTURE_BIT |
               GL_TRANSFORM_BIT);
  if (texture_ == 0) glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // Bilinear between samples, as the render mixes them.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_FLOAT, texels_.data());
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, widthPx, heightPx, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // Light adds to what lies under it.
  glBlendFunc(GL_ONE, GL_ONE);
  // Sample (c, r) stands for pixel (c x cell, r x cell): the texels' centres land there.
  const float cell = static_cast<float>(light_->cellPx());
  const float x0 = (static_cast<float>(left) - 0.5f) * cell;
  const float y0 = (static_cast<float>(top) - 0.5f) * cell;
  const float x1 = (static_cast<float>(right) + 0.5f) * cell;
  const float y1 = (static_cast<float>(bottom) + 0.5f) * cell;
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x0, y0);
  glTexCoord2f(1, 0);
  glVertex2f(x1, y0);
  glTexCoord2f(1, 1);
  glVertex2f(x1, y1);
  glTexCoord2f(0, 1);
  glVertex2f(x0, y1);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace window
