// Presses one key on the X display, as a keyboard would (XTest), and prints when the server had
// the press: "pressed_ns=N", the wall clock (CLOCK_REALTIME, ns) right after the round trip
// that followed it. For timing what a program does after a key without counting the start-up
// of the tool that sends it.
// Usage: key_probe KEYSYM [MODIFIER_KEYSYM]   e.g. key_probe q Control_L
// Exit code 0, 1 on a bad key or without a display or the XTEST extension.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <ctime>

namespace {

KeyCode keycodeFor(Display* display, const char* name) {
  const KeySym symbol = XStringToKeysym(name);
  return symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: key_probe KEYSYM [MODIFIER_KEYSYM]\n");
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!display || !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    std::fprintf(stderr, "key_probe: no display or no XTEST\n");
    return 1;
  }
  const KeyCode key = keycodeFor(display, argv[1]);
  const KeyCode modifier = argc == 3 ? keycodeFor(display, argv[2]) : 0;
  if (key == 0 || (argc == 3 && modifier == 0)) {
    std::fprintf(stderr, "key_probe: no key for '%s'\n", argc == 3 && key ? argv[2] : argv[1]);
    return 1;
  }
  if (modifier) XTestFakeKeyEvent(display, modifier, True, CurrentTime);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XSync(display, False);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  if (modifier) XTestFakeKeyEvent(display, modifier, False, CurrentTime);
  XSync(display, False);
  std::printf("pressed_ns=%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  XCloseDisplay(display);
  return 0;
}
