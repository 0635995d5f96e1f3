#pragma once
// Reads back what the X server shows in the current GL context's window.

#include <vector>

namespace test_support {

// The top-left width x height pixels of the current drawable, top row first, 3 bytes (R, G, B)
// per pixel. Empty when the window cannot be read (not viewable, or off the screen).
std::vector<unsigned char> readCurrentWindow(int width, int height);

}  // namespace test_support
