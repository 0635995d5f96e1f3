#pragma once
// Lyric lines' images drawn with OpenGL into the current context, y down in whole pixels: the
// render's GL drawers and the live window share it.

#include <cstddef>
#include <map>
#include <memory>

#include "video/frame_overlay.h"
#include "video/lyric_layout.h"

namespace video {

// image as a texture of the current context (0 for an empty image). The caller deletes it.
unsigned uploadOverlayTexture(const OverlayImage& image);

// One context's textures of the lines on screen: uploaded when a line first shows, deleted once
// a draw no longer shows it. The context's thread only; deleted while that context is current.
class GlLyricImages {
 public:
  GlLyricImages() = default;
  ~GlLyricImages();
  GlLyricImages(const GlLyricImages&) = delete;
  GlLyricImages& operator=(const GlLyricImages&) = delete;

  // Over what lies in the frame (frameWidthPx x frameHeightPx, the images' own pixels): next
  // (may be null) at nextOpacity, then current (may be null) at currentOpacity, its first
  // litWords words lit. Leaves GL's state as it found it.
  void draw(const std::shared_ptr<const LyricLineImages>& current, float currentOpacity,
            std::size_t litWords, const std::shared_ptr<const LyricLineImages>& next,
            float nextOpacity, int frameWidthPx, int frameHeightPx);

  // The same for the progress strip instead of lines: bar's lit image over its first
  // barColumns columns, its unlit one over the rest, then time's lit image (either may be
  // null). Use an object of its own for it: each draw forgets what it does not show.
  void drawStrip(const std::shared_ptr<const LyricLineImages>& bar, int barColumns,
                 const std::shared_ptr<const LyricLineImages>& time, int frameWidthPx,
                 int frameHeightPx);

  // Forgets every texture (a draw with no line does the same).
  void clear();

 private:
  struct Textures {
    std::shared_ptr<const LyricLineImages> line;  // kept while its textures are
    unsigned lit = 0, unlit = 0, next = 0;
  };
  const Textures& texturesOf(const std::shared_ptr<const LyricLineImages>& line);
  void forgetAllBut(const LyricLineImages* a, const LyricLineImages* b);
  std::map<const LyricLineImages*, Textures> textures_;
};

}  // namespace video
