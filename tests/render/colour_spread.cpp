/*
 * Scans a picture once for pixels near a given colour and reduces them to a count, a mean
 * position, a radius range and counts per quadrant.
 */
#include "tests/render/colour_spread.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace render_test {

ColourSpread spreadOf(const Picture& picture, Rgb colour, double centreX, double centreY,
                      int tolerance) {
  ColourSpread spread;
  double sumX = 0, sumY = 0;
  double minRadius = 1e30, maxRadius = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const unsigned char* p = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
      if (std::abs(p[0] - colour.red) > tolerance || std::abs(p[1] - colour.green) > tolerance ||
          std::abs(p[2] - colour.blue) > tolerance) {
        continue;
      }
      // Measures from pixel centres: a picture two pixels wide has them at 0.5 and 1.5, even
      // around 1.0.
      const double px = x + 0.5, py = y + 0.5;
      ++spread.count;
      sumX += px;
      sumY += py;
      const double radius = std::hypot(px - centreX, py - centreY);
      minRadius = std::min(minRadius, radius);
      maxRadius = std::max(maxRadius, radius);
      const bool right = px >= centreX, below = py >= centreY;
      // Rows run downwards, so a larger y is below; a pixel exactly on a centre line counts as
      // right or below.
      ++spread.quadrants[below ? (right ? 0 : 1) : (right ? 3 : 2)];
    }
  }
  // Without a match this avoids dividing by zero and keeps the 1e30 start value out of the result.
  if (spread.count > 0) {
    spread.centreX = sumX / spread.count;
    spread.centreY = sumY / spread.count;
    spread.minRadius = minRadius;
    spread.maxRadius = maxRadius;
  }
  return spread;
}

}  // namespace render_test
