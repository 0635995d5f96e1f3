#include "video/gl_overlay.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

namespace video {

namespace {

unsigned upload(const OverlayImage& image) {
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

}  // namespace

GlOverlay::GlOverlay(const FrameOverlay& overlay, int frameWidthPx, int frameHeightPx)
    : overlay_(overlay), frameWidthPx_(frameWidthPx), frameHeightPx_(frameHeightPx) {
  backgroundTexture_ = upload(overlay.background);
  titleTexture_ = upload(overlay.title);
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

namespace {
void deleteTextures(unsigned lit, unsigned unlit, unsigned next) {
  for (unsigned texture : {lit, unlit, next}) {
    if (texture != 0) glDeleteTextures(1, &texture);
  }
}
}  // namespace

GlLyrics::~GlLyrics() {
  for (const auto& [line, t] : textures_) deleteTextures(t.lit, t.unlit, t.next);
}

const GlLyrics::Textures& GlLyrics::texturesOf(const std::shared_ptr<const LyricLine>& line) {
  auto found = textures_.find(line.get());
  if (found != textures_.end()) return found->second;
  Textures made{line, upload(line->images.lit), upload(line->images.unlit),
                upload(line->images.next)};
  return textures_.emplace(line.get(), made).first->second;
}

void GlLyrics::draw(const FrameLyrics& lyrics) {
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->first == lyrics.current.get() || it->first == lyrics.next.get() ||
        it->first == lyrics.bar.get() || it->first == lyrics.time.get()) {
      ++it;
      continue;
    }
    deleteTextures(it->second.lit, it->second.unlit, it->second.next);
    it = textures_.erase(it);
  }
  if (lyrics.bar) {
    const OverlayImage& played = lyrics.bar->images.lit;
    const Textures& t = texturesOf(lyrics.bar);
    drawImage(played, t.lit, 1.0f, 0, lyrics.barColumns);
    drawImage(lyrics.bar->images.unlit, t.unlit, 1.0f, lyrics.barColumns, played.widthPx);
  }
  if (lyrics.time) {
    const Textures& t = texturesOf(lyrics.time);
    drawImage(lyrics.time->images.lit, t.lit, 1.0f, 0, lyrics.time->images.lit.widthPx);
  }
  if (lyrics.next) {
    const Textures& t = texturesOf(lyrics.next);
    drawImage(lyrics.next->images.next, t.next, lyrics.nextOpacity, 0, lyrics.next->images.next.widthPx);
  }
  if (!lyrics.current) return;
  const LyricLineImages& images = lyrics.current->images;
  const Textures& t = texturesOf(lyrics.current);
  if (images.wordColumns.empty() || t.unlit == 0) {
    drawImage(images.lit, t.lit, lyrics.currentOpacity, 0, images.lit.widthPx);
    return;
  }
  std::vector<char> lit(static_cast<std::size_t>(images.lit.widthPx), 0);
  for (std::size_t w = 0; w < std::min(lyrics.litWords, images.wordColumns.size()); ++w) {
    std::fill(lit.begin() + images.wordColumns[w].first, lit.begin() + images.wordColumns[w].second, 1);
  }
  for (std::size_t from = 0; from < lit.size();) {
    std::size_t to = from;
    while (to < lit.size() && lit[to] == lit[from]) ++to;
    drawImage(lit[from] ? images.lit : images.unlit, lit[from] ? t.lit : t.unlit,
              lyrics.currentOpacity, static_cast<int>(from), static_cast<int>(to));
    from = to;
  }
}

void GlLyrics::drawImage(const OverlayImage& image, unsigned texture, float opacity, int fromX,
                         int toX) {
  if (texture == 0 || fromX >= toX) return;
  // The next frame's figures find the blending, colour and texture state as they left it.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT | GL_TEXTURE_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, frameWidthPx_, frameHeightPx_, 0, -1, 1);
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
  glPopAttrib();
}

}  // namespace video
