#include "video/gl_overlay.h"

#include <GL/gl.h>

namespace video {

GlOverlay::GlOverlay(const FrameOverlay& overlay, int frameWidthPx, int frameHeightPx)
    : overlay_(overlay), frameWidthPx_(frameWidthPx), frameHeightPx_(frameHeightPx) {
  backgroundTexture_ = uploadOverlayTexture(overlay.background);
  titleTexture_ = uploadOverlayTexture(overlay.title);
}

GlOverlay::~GlOverlay() {
  if (backgroundTexture_ != 0) glDeleteTextures(1, &backgroundTexture_);
  if (titleTexture_ != 0) glDeleteTextures(1, &titleTexture_);
}

void GlOverlay::drawUnder() { draw(overlay_.background, backgroundTexture_, false); }

void GlOverlay::drawOver() { draw(overlay_.title, titleTexture_, true); }

void GlOverlay::draw(const OverlayImage& image, unsigned texture, bool blend) {
  if (texture == 0) return;
  // In whole frame pixels, y down; the figures' projection and blending come back after.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, frameWidthPx_, frameHeightPx_, 0, -1, 1);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  if (blend) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const auto left = static_cast<float>(image.xPx);
  const auto top = static_cast<float>(image.yPx);
  const auto right = static_cast<float>(image.xPx + image.widthPx);
  const auto bottom = static_cast<float>(image.yPx + image.heightPx);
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
  if (blend) glBlendFunc(GL_ONE, GL_ZERO);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
}

void GlLyrics::draw(const FrameLyrics& lyrics) {
  // Views of the lines' images that share the lines' ownership, so a texture never outlives
  // the line it shows.
  const auto imagesOf = [](const std::shared_ptr<const LyricLine>& line) {
    return line ? std::shared_ptr<const LyricLineImages>(line, &line->images) : nullptr;
  };
  strip_.drawStrip(imagesOf(lyrics.bar), lyrics.barColumns, imagesOf(lyrics.time), frameWidthPx_,
                   frameHeightPx_);
  images_.draw(imagesOf(lyrics.current), lyrics.currentOpacity, lyrics.litWords,
               imagesOf(lyrics.next), lyrics.nextOpacity, frameWidthPx_, frameHeightPx_);
}

}  // namespace video
