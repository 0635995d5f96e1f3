#pragma once
// A render's overlay drawn with OpenGL into the current context.

#include "video/frame_overlay.h"
#include "video/gl_lyric_images.h"
#include "video/lyrics_text.h"

namespace video {

// One drawing context's copy of an overlay, as GL textures. Made and used on the thread whose
// context is current; the overlay must outlive it.
class GlOverlay {
 public:
  explicit GlOverlay(const FrameOverlay& overlay, int frameWidthPx, int frameHeightPx);
  ~GlOverlay();
  GlOverlay(const GlOverlay&) = delete;
  GlOverlay& operator=(const GlOverlay&) = delete;

  // After the frame is cleared, before the figures: the background.
  void drawUnder();
  // After the figures: the title, blended over what lies there.
  void drawOver();

 private:
  void draw(const OverlayImage& image, unsigned texture, bool blend);
  const FrameOverlay& overlay_;
  int frameWidthPx_, frameHeightPx_;
  unsigned backgroundTexture_ = 0;
  unsigned titleTexture_ = 0;
};

// One drawing context's textures of the lyric lines on screen: uploaded when a line first
// shows, deleted once a frame no longer shows it. The context's thread only.
class GlLyrics {
 public:
  GlLyrics(int frameWidthPx, int frameHeightPx)
      : frameWidthPx_(frameWidthPx), frameHeightPx_(frameHeightPx) {}

  // After the figures: the frame's lyrics, blended over what lies there.
  void draw(const FrameLyrics& lyrics);

 private:
  int frameWidthPx_, frameHeightPx_;
  GlLyricImages images_;
  GlLyricImages strip_;  // the progress strip's, kept apart from the lines'
};

}  // namespace video
