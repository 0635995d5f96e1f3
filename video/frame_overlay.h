#pragma once
// What a render may put around the figures: a background image under them and a title clear
// of them. The images are made once (FFmpeg's image decoders, Pango and Cairo for the text)
// and drawn on every drawing thread's own GL context.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "video/frame_shape.h"

namespace video {

// An image in frame pixels: RGBA, top row first, colours premultiplied by alpha.
struct OverlayImage {
  int xPx = 0, yPx = 0;  // its top left corner in the frame
  int widthPx = 0, heightPx = 0;
  std::vector<std::uint8_t> rgba;
  bool empty() const { return rgba.empty(); }
};

struct FrameOverlay {
  OverlayImage background;  // covers the frame when present
  OverlayImage title;
  bool empty() const { return background.empty() && title.empty(); }
};

// The figures never reach beyond this distance from the centre, in units (the short side is
// 720 units: the rings start at 200 and grow with the spectrum); the title stays outside it.
inline constexpr float kFigureReachUnits = 360.0f;

// Decodes a PNG or JPEG file and scales it to cover a widthPx x heightPx frame, centred, the
// overflow cut off. false with *error set when the file is not such an image. Any thread.
bool loadBackground(const std::filesystem::path& path, int widthPx, int heightPx,
                    OverlayImage* out, std::string* error);

// Lays text (UTF-8, any script) out in white on a soft shadow, in the frame's bottom left
// corner, sized with the figures (28 units high) and cut short with an ellipsis where it
// would come within kFigureReachUnits of the centre. false with *error set when the text
// stack fails. Any thread.
bool layOutTitle(const std::string& text, int widthPx, int heightPx, const FrameShape& shape,
                 OverlayImage* out, std::string* error);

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

}  // namespace video
