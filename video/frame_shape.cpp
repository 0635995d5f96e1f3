#include "video/frame_shape.h"

#include <algorithm>

namespace video {

FrameShape frameShapeFor(int widthPx, int heightPx) {
  const int shortSidePx = std::min(widthPx, heightPx);
  // Landscape keeps its exact old arithmetic (units across = width x 720 / height), so its
  // vertices land where they always did.
  if (shortSidePx == heightPx) {
    return {widthPx * kShortSideUnits / heightPx, kShortSideUnits, heightPx / kShortSideUnits};
  }
  return {kShortSideUnits, heightPx * kShortSideUnits / widthPx, widthPx / kShortSideUnits};
}

float linePixelsFor(const FrameShape& shape, float lineWidthAt720pPx) {
  return lineWidthAt720pPx * shape.pixelsPerUnit;
}

}  // namespace video
