#include "video/frame_shape.h"

#include <algorithm>

#include "render/frame_composition.h"

namespace video {

FrameShape frameShapeFor(int widthPx, int heightPx) {
  const int shortSidePx = std::min(widthPx, heightPx);
  // Landscape: units across = width x 720 / height, in this order of float operations, so its
  // vertices are the window's, bit for bit.
  if (shortSidePx == heightPx) {
    return {widthPx * kShortSideUnits / heightPx, kShortSideUnits, heightPx / kShortSideUnits};
  }
  return {kShortSideUnits, heightPx * kShortSideUnits / widthPx, widthPx / kShortSideUnits};
}

double figureReachPx(const FrameShape& shape, const render::Look& look) {
  return static_cast<double>(render::kUsualReachUnits) *
         render::figureScale(look, shape.frameWidth, shape.frameHeight) * shape.pixelsPerUnit;
}

float linePixelsFor(const FrameShape& shape, float lineWidthAt720pPx) {
  return lineWidthAt720pPx * shape.pixelsPerUnit;
}

}  // namespace video
