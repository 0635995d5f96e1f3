#pragma once
// An additive bloom around the figures on the CPU path: the light (glow_light.h) added to the
// frame's planes, so that light adds to what lies under it. Cells with no light are skipped.

#include <vector>

#include "video/glow_light.h"
#include "video/yuv_planes.h"

namespace video {

class GlowLayer final : public GlowLight {
 public:
  // As GlowLight; strength: the light's gain (> 0; 1 adds a line's own colour about it).
  GlowLayer(int widthPx, int heightPx, float pixelsPerUnit, float radiusPx, float strength);

  // Blurs the light gathered since clear() and adds it to planes (the frame's size). One thread
  // at a time.
  void addTo(const YuvPlanes& planes);

 private:
  float strength_;
  std::vector<float> cb_, cr_;  // the light's chroma offsets, made by addTo
};

}  // namespace video
