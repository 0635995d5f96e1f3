#include "window/window_title.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace window {

void setWindowTitle(const std::string& utf8Title) {
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable window = glXGetCurrentDrawable();
  if (!display || window == None) return;
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const auto* text = reinterpret_cast<const unsigned char*>(utf8Title.data());
  const int length = static_cast<int>(utf8Title.size());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                  PropModeReplace, text, length);
  XChangeProperty(display, window, XA_WM_NAME, utf8, 8, PropModeReplace, text, length);
  XFlush(display);
}

}  // namespace window
