// window_log: writes what the X server does with the top-level windows of the display in
// $DISPLAY, one line per event, until it is killed:
//
//   WALL_NS ready
//   WALL_NS create 0xID WxH+X+Y or=0|1 pid PID NAME
//   WALL_NS map 0xID
//   WALL_NS unmap 0xID
//   WALL_NS configure 0xID WxH+X+Y
//   WALL_NS destroy 0xID
//
// WALL_NS is the wall clock in ns (as `date +%s%N` prints it), taken when the event is read.
// PID is the process of the client that created the window (X-Resource; -1 when the server
// cannot tell, or the client has gone already) and NAME its /proc comm. "ready" comes once
// the root is watched: anything after it is in the log.
//
// Why it exists: a window that a program shows for a few milliseconds (a track that ends
// while the window is still being set up) is missed by polling with xwininfo; the server's
// own events are not. The desktop tests keep this log and print it when they fail.

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

namespace {

long long wallNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The pid of the client that owns RESOURCE, or -1. The server answers from the client's id
// bits, so this works for a window already destroyed, as long as its client is connected.
long ownerPid(Display* display, XID resource) {
  XResClientIdSpec spec{resource, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  long pid = -1;
  if (XResQueryClientIds(display, 1, &spec, &count, &values) == Success) {
    for (long i = 0; i < count && pid < 0; ++i) pid = XResGetClientPid(&values[i]);
    XResClientIdsDestroy(count, values);
  }
  return pid;
}

std::string processName(long pid) {
  std::string name;
  if (pid > 0) std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
  return name.empty() ? "?" : name;
}

// Windows vanish between an event and a later query; that is expected here, not an error.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "window_log: cannot open display %s\n", XDisplayName(nullptr));
    return 1;
  }
  int eventBase = 0, errorBase = 0;
  const bool haveResources = XResQueryExtension(display, &eventBase, &errorBase);
  XSetErrorHandler(ignoreErrors);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  std::printf("%lld ready\n", wallNs());
  std::fflush(stdout);

  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    const long long now = wallNs();
    switch (event.type) {
      case CreateNotify: {
        const XCreateWindowEvent& e = event.xcreatewindow;
        const long pid = haveResources ? ownerPid(display, e.window) : -1;
        std::printf("%lld create 0x%lx %dx%d+%d+%d or=%d pid %ld %s\n", now, e.window, e.width,
                    e.height, e.x, e.y, e.override_redirect ? 1 : 0, pid,
                    processName(pid).c_str());
        break;
      }
      case MapNotify:
        std::printf("%lld map 0x%lx\n", now, event.xmap.window);
        break;
      case UnmapNotify:
        std::printf("%lld unmap 0x%lx\n", now, event.xunmap.window);
        break;
      case ConfigureNotify: {
        const XConfigureEvent& e = event.xconfigure;
        std::printf("%lld configure 0x%lx %dx%d+%d+%d\n", now, e.window, e.width, e.height, e.x,
                    e.y);
        break;
      }
      case DestroyNotify:
        std::printf("%lld destroy 0x%lx\n", now, event.xdestroywindow.window);
        break;
      default:
        continue;
    }
    std::fflush(stdout);
  }
}
