#pragma once
// Where the pixels of one colour lie in a picture: how many, their mean position and how far
// they reach from a given centre. Shared by the window tests and the screenshot checker.

#include <cstddef>
#include <vector>

namespace render_test {

struct Rgb {
  int red, green, blue;
};

inline constexpr Rgb kPulsePink{255, 51, 204};    // pulse circle (1.0, 0.2, 0.8)
inline constexpr Rgb kRingOrange{204, 128, 0};    // ring lines 200..1023 (0.8, 0.5, 0.0)
inline constexpr Rgb kRingTeal{0, 128, 128};      // ring lines 100..199 (0.0, 0.5, 0.5)
inline constexpr Rgb kRingRed{255, 26, 0};        // ring 1 lines 0..99 (1.0, 0.1, 0.0)
inline constexpr Rgb kRingBlue{0, 26, 255};       // ring 2 lines 0..99 (0.0, 0.1, 1.0)
inline constexpr Rgb kTriangleBlue{0, 0, 255};    // the triangle's first line

// An RGB picture, 3 bytes a pixel, top row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

struct ColourSpread {
  int count = 0;
  double centreX = 0, centreY = 0;        // mean pixel centre, from the top-left corner
  double minRadius = 0, maxRadius = 0;    // from the given centre; 0 when count is 0
  int quadrants[4] = {0, 0, 0, 0};        // pixels right-below, left-below, left-above, right-above
};

// Pixels within `tolerance` of `colour` in every component, measured around (centreX, centreY).
ColourSpread spreadOf(const Picture& picture, Rgb colour, double centreX, double centreY,
                      int tolerance = 2);

}  // namespace render_test
