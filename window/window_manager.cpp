#include "window/window_manager.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace window {

namespace {

// The window named by the root's _NET_SUPPORTING_WM_CHECK, or None. A window manager that has
// gone leaves a stale id behind, which is why the window must name itself as well.
Window supportingWmWindow(Display* display, Window window, Atom check) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window found = None;
  if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1) {
    found = *reinterpret_cast<Window*>(data);
  }
  if (data) XFree(data);
  return found;
}

bool rootSupports(Display* display, Window root, Atom supported, Atom wanted) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      type == XA_ATOM && format == 32) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
  }
  if (data) XFree(data);
  return found;
}

}  // namespace

bool windowManagerDoesFullscreen() {
  Display* display = glXGetCurrentDisplay();
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const Window wm = supportingWmWindow(display, root, check);
  if (wm == None || supportingWmWindow(display, wm, check) != wm) return false;
  return rootSupports(display, root, XInternAtom(display, "_NET_SUPPORTED", False),
                      XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
}

}  // namespace window
