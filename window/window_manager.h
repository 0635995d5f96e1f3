#pragma once
// What the X window manager offers the window. A thin adapter over Xlib.

namespace window {

// True when a window manager runs that follows the EWMH conventions and offers the fullscreen
// state (_NET_WM_STATE_FULLSCREEN in _NET_SUPPORTED), the way freeglut's own test decides
// whether to ask it. Asks the display of the current GLX context (freeglut's). Main thread,
// with a current window; one round trip or three.
bool windowManagerDoesFullscreen();

}  // namespace window
