#pragma once
// What the desktop knows the window by: its class (the desktop entry's StartupWMClass), the
// process, the host machine and the icon, set on freeglut's visible window (freeglut puts the
// class and the process only on an unmapped helper window of its own). A thin adapter over Xlib.

#include <cstdint>
#include <vector>

namespace window {

// The window's name for docks and task bars (WM_CLASS instance and class).
inline constexpr const char* kWindowClass = "ringbeat";

// Sets WM_CLASS (kWindowClass twice), _NET_WM_PID, WM_CLIENT_MACHINE and, when icon is not
// empty, _NET_WM_ICON on the current window (freeglut's, the current GLX drawable). icon is in
// _NET_WM_ICON's own layout: for each size its width, its height, then width x height pixels
// as 0xAARRGGBB, row by row. Main thread, with a current window.
void nameWindowForDesktop(const std::vector<std::uint32_t>& icon);

}  // namespace window
