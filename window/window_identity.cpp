#include "window/window_identity.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace window {

void nameWindowForDesktop(const std::vector<std::uint32_t>& icon) {
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable window = glXGetCurrentDrawable();
  if (!display || window == None) return;

  std::string name = kWindowClass;  // XClassHint takes writable strings
  XClassHint hint{name.data(), name.data()};
  XSetClassHint(display, window, &hint);

  // Format 32 properties travel as longs in Xlib, whatever their width on the wire.
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  // The pid means something only together with the machine it runs on.
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    XTextProperty text{};
    char* hosts[] = {host};
    if (XStringListToTextProperty(hosts, 1, &text) != 0) {
      XSetWMClientMachine(display, window, &text);
      XFree(text.value);
    }
  }
  if (!icon.empty()) {
    const std::vector<long> longs(icon.begin(), icon.end());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(longs.data()),
                    static_cast<int>(longs.size()));
  }
  XFlush(display);
}

}  // namespace window
