#pragma once
// The program's icon (packaging/ringbeat-64.png, the package's icon drawn at 64 x 64, built
// into the program) for the window, so that a task bar shows it for a window of ours even where
// nothing is installed.

#include <cstdint>
#include <vector>

namespace desktop {

// The icon in _NET_WM_ICON's layout (window::nameWindowForDesktop) at 64, 32 and 16 pixels;
// empty when it cannot be decoded. Needs no display.
std::vector<std::uint32_t> programIconArgb();

}  // namespace desktop
