#include "tests/support/window_readback.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace test_support {

std::vector<unsigned char> readCurrentWindow(int width, int height) {
  std::vector<unsigned char> pixels;
  Display* display = glXGetCurrentDisplay();
  if (display == nullptr) return pixels;
  XSync(display, False);
  XImage* image =
      XGetImage(display, glXGetCurrentDrawable(), 0, 0, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);  // 24-bit TrueColor: 0xRRGGBB
      pixels.push_back(static_cast<unsigned char>(pixel >> 16));
      pixels.push_back(static_cast<unsigned char>(pixel >> 8));
      pixels.push_back(static_cast<unsigned char>(pixel));
    }
  }
  XDestroyImage(image);
  return pixels;
}

}  // namespace test_support
