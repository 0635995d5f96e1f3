#pragma once
// The window's title in any script: freeglut sets WM_NAME as Latin-1 (STRING), which shows
// UTF-8 text as mojibake. A thin adapter over Xlib.

#include <string>

namespace window {

// Sets the title of the current window (freeglut's, the current GLX drawable) from UTF-8 text:
// _NET_WM_NAME and WM_NAME, both UTF8_STRING. Main thread, with a current window.
void setWindowTitle(const std::string& utf8Title);

}  // namespace window
