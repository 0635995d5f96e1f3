#include "video/cover_image.h"

#include <algorithm>
#include <cmath>

#include "video/background_image.h"

namespace video {

namespace {

int sideFor(double radiusPx) { return std::max(2, static_cast<int>(std::ceil(2 * radiusPx))); }

// square (side x side, sideFor(radiusPx)) as a disc in the middle of *background.
void placeDisc(const OverlayImage& square, int widthPx, int heightPx, double radiusPx,
               render::Rgba colour, OverlayImage* background) {
  const int side = square.widthPx;
  if (background->empty()) {
    background->xPx = background->yPx = 0;
    background->widthPx = widthPx;
    background->heightPx = heightPx;
    background->rgba.resize(static_cast<std::size_t>(widthPx) * heightPx * 4);
    const std::uint8_t fill[4] = {
        static_cast<std::uint8_t>(std::lround(std::clamp(colour.red, 0.0f, 1.0f) * 255)),
        static_cast<std::uint8_t>(std::lround(std::clamp(colour.green, 0.0f, 1.0f) * 255)),
        static_cast<std::uint8_t>(std::lround(std::clamp(colour.blue, 0.0f, 1.0f) * 255)), 255};
    for (std::size_t i = 0; i < background->rgba.size(); i += 4) std::copy(fill, fill + 4, &background->rgba[i]);
  }
  const double centreX = widthPx / 2.0;
  const double centreY = heightPx / 2.0;
  const int left = static_cast<int>(std::floor(centreX - side / 2.0));
  const int top = static_cast<int>(std::floor(centreY - side / 2.0));
  for (int y = 0; y < side; ++y) {
    const int frameY = top + y;
    if (frameY < 0 || frameY >= heightPx) continue;
    for (int x = 0; x < side; ++x) {
      const int frameX = left + x;
      if (frameX < 0 || frameX >= widthPx) continue;
      const double distance = std::hypot(frameX + 0.5 - centreX, frameY + 0.5 - centreY);
      const double coverage = std::clamp(radiusPx + 0.5 - distance, 0.0, 1.0);
      if (coverage <= 0.0) continue;
      const std::uint8_t* from = &square.rgba[(static_cast<std::size_t>(y) * side + x) * 4];
      std::uint8_t* to = &background->rgba[(static_cast<std::size_t>(frameY) * widthPx + frameX) * 4];
      for (int c = 0; c < 4; ++c) {
        to[c] = static_cast<std::uint8_t>(std::lround(from[c] * coverage + to[c] * (1 - coverage)));
      }
    }
  }
}

}  // namespace

bool placeCover(const std::filesystem::path& path, int widthPx, int heightPx, double radiusPx,
                render::Rgba colour, OverlayImage* background, std::string* error) {
  OverlayImage square;
  // Covering a square frame is the centred square crop, scaled.
  if (!loadBackground(path, sideFor(radiusPx), sideFor(radiusPx), &square, error)) return false;
  placeDisc(square, widthPx, heightPx, radiusPx, colour, background);
  return true;
}

bool placeCover(const std::vector<std::uint8_t>& bytes, int widthPx, int heightPx,
                double radiusPx, render::Rgba colour, OverlayImage* background,
                std::string* error) {
  OverlayImage square;
  if (!coverFrameWith(bytes, sideFor(radiusPx), sideFor(radiusPx), &square, error)) return false;
  placeDisc(square, widthPx, heightPx, radiusPx, colour, background);
  return true;
}

}  // namespace video
