#include "video/frame_shape.h"

#include <algorithm>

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

float linePixelsFor(const FrameShape& shape, float lineWidthAt720pPx) {
  return lineWidthAt720pPx * shape.pixelsPerUnit;
}

}  // namespace video
