// Prints how many pixels of the pointer's current image are not fully transparent, as the X
// server shows it where the pointer is ("visible_pixels=N"): 0 for a hidden pointer.
// For the window-keys test. Exit code 0, 1 without a display or the XFIXES extension.

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cursor_probe: no display\n");
    return 1;
  }
  int eventBase = 0, errorBase = 0;
  if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
    std::fprintf(stderr, "cursor_probe: no XFIXES\n");
    return 1;
  }
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (!image) {
    std::fprintf(stderr, "cursor_probe: no cursor image\n");
    return 1;
  }
  long visible = 0;
  for (long i = 0; i < static_cast<long>(image->width) * image->height; ++i) {
    if ((image->pixels[i] >> 24) & 0xff) ++visible;  // ARGB, alpha on top
  }
  std::printf("visible_pixels=%ld\n", visible);
  XFree(image);
  XCloseDisplay(display);
  return 0;
}
