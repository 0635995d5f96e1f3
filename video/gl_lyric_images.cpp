#include "video/gl_lyric_images.h"

#include <GL/gl.h>

namespace video {
namespace {

void deleteTextures(unsigned lit, unsigned unlit, unsigned next) {
  for (unsigned texture : {lit, unlit, next}) {
    if (texture != 0) glDeleteTextures(1, &texture);
  }
}

void drawImage(const OverlayImage& image, unsigned texture, float opacity, int fromX, int toX,
               int frameWidthPx, int frameHeightPx) {
  if (texture == 0 || fromX >= toX) return;
  // The next frame's figures find the blending, colour and texture state as they left it.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT | GL_TEXTURE_BIT |
               GL_TRANSFORM_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, frameWidthPx, frameHeightPx, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Premultiplied colours scaled by the opacity, alpha and all.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(opacity, opacity, opacity, opacity);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const float u0 = static_cast<float>(fromX) / static_cast<float>(image.widthPx);
  const float u1 = static_cast<float>(toX) / static_cast<float>(image.widthPx);
  const auto left = static_cast<float>(image.xPx + fromX);
  const auto right = static_cast<float>(image.xPx + toX);
  const auto top = static_cast<float>(image.yPx);
  const auto bottom = static_cast<float>(image.yPx + image.heightPx);
  glBegin(GL_QUADS);
  glTexCoord2f(u0, 0);
  glVertex2f(left, top);
  glTexCoord2f(u1, 0);
  glVertex2f(right, top);
  glTexCoord2f(u1, 1);
  glVertex2f(right, bottom);
  glTexCoord2f(u0, 1);
  glVertex2f(left, bottom);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace

unsigned uploadOverlayTexture(const OverlayImage& image) {
  if (image.empty()) return 0;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.widthPx, image.heightPx, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, image.rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

GlLyricImages::~GlLyricImages() { clear(); }

void GlLyricImages::clear() {
  for (const auto& [line, t] : textures_) deleteTextures(t.lit, t.unlit, t.next);
  textures_.clear();
}

const GlLyricImages::Textures& GlLyricImages::texturesOf(
    const std::shared_ptr<const LyricLineImages>& line) {
  auto found = textures_.find(line.get());
  if (found != textures_.end()) return found->second;
  Textures made{line, uploadOverlayTexture(line->lit), uploadOverlayTexture(line->unlit),
                uploadOverlayTexture(line->next)};
  return textures_.emplace(line.get(), made).first->second;
}

void GlLyricImages::forgetAllBut(const LyricLineImages* a, const LyricLineImages* b) {
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->first == a || it->first == b) {
      ++it;
      continue;
    }
    deleteTextures(it->second.lit, it->second.unlit, it->second.next);
    it = textures_.erase(it);
  }
}

void GlLyricImages::drawStrip(const std::shared_ptr<const LyricLineImages>& bar, int barColumns,
                              const std::shared_ptr<const LyricLineImages>& time,
                              int frameWidthPx, int frameHeightPx) {
  forgetAllBut(bar.get(), time.get());
  if (bar) {
    const Textures& t = texturesOf(bar);
    drawImage(bar->lit, t.lit, 1.0f, 0, barColumns, frameWidthPx, frameHeightPx);
    drawImage(bar->unlit, t.unlit, 1.0f, barColumns, bar->unlit.widthPx, frameWidthPx,
              frameHeightPx);
  }
  if (time) {
    const Textures& t = texturesOf(time);
    drawImage(time->lit, t.lit, 1.0f, 0, time->lit.widthPx, frameWidthPx, frameHeightPx);
  }
}

void GlLyricImages::draw(const std::shared_ptr<const LyricLineImages>& current,
                         float currentOpacity, std::size_t litWords,
                         const std::shared_ptr<const LyricLineImages>& next, float nextOpacity,
                         int frameWidthPx, int frameHeightPx) {
  forgetAllBut(current.get(), next.get());
  if (next) {
    const Textures& t = texturesOf(next);
    drawImage(next->next, t.next, nextOpacity, 0, next->next.widthPx, frameWidthPx, frameHeightPx);
  }
  if (!current) return;
  const Textures& t = texturesOf(current);
  for (const ColumnRun& run : litColumnRuns(*current, litWords)) {
    drawImage(run.lit ? current->lit : current->unlit, run.lit ? t.lit : t.unlit, currentOpacity,
              run.from, run.to, frameWidthPx, frameHeightPx);
  }
}

}  // namespace video
