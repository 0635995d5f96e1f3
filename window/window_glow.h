#pragma once
// The look's glow in the live window: the figures' calls replayed into the glow's light (the
// same light a render adds to its frames), blurred on the CPU, and added over the frame as one
// smoothly scaled texture. The window's thread only.

#include <memory>
#include <vector>

#include "render/figure_sink.h"
#include "render/look.h"
#include "video/glow_light.h"

namespace window {

class WindowGlow {
 public:
  WindowGlow() = default;
  ~WindowGlow();
  WindowGlow(const WindowGlow&) = delete;
  WindowGlow& operator=(const WindowGlow&) = delete;

  // Whether look asks for a glow at all.
  static bool wanted(const render::Look& look) { return look.glow > 0.0f && look.glowRadius > 0.0f; }

  // The light's sink for this frame, cleared, sized to the window and look (radius in pixels
  // at 720 lines, growing with the window's height). Replay the frame's figures into it.
  render::FigureSink& light(int widthPx, int heightPx, const render::Look& look);
  // Adds the light gathered since light() over the frame, look.glow times its own. Leaves GL's
  // state as it found it.
  void draw(int widthPx, int heightPx, const render::Look& look);

 private:
  std::unique_ptr<video::GlowLight> light_;
  int widthPx_ = 0, heightPx_ = 0;
  float radiusPx_ = 0;
  std::vector<float> texels_;  // RGB, row by row, as the texture takes them
  unsigned texture_ = 0;
};

}  // namespace window
