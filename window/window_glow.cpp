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
  texels_.resize(red.size() * 3);
  for (std::size_t i = 0; i < red.size(); ++i) {
    texels_[3 * i] = red[i] * look.glow;
    texels_[3 * i + 1] = green[i] * look.glow;
    texels_[3 * i + 2] = blue[i] * look.glow;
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
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, columns, rows, 0, GL_RGB, GL_FLOAT, texels_.data());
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
  const float left = -0.5f * cell, top = -0.5f * cell;
  const float right = (static_cast<float>(columns) - 0.5f) * cell;
  const float bottom = (static_cast<float>(rows) - 0.5f) * cell;
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(left, top);
  glTexCoord2f(1, 0);
  glVertex2f(right, top);
  glTexCoord2f(1, 1);
  glVertex2f(right, bottom);
  glTexCoord2f(0, 1);
  glVertex2f(left, bottom);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace window
