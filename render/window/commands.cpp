#include "render/window/commands.h"

#include <cstdlib>

namespace render {

namespace {
constexpr unsigned char kCtrlQ = 'q' & 0x1f;  // what a terminal and X send for Ctrl+Q
constexpr unsigned char kEscape = 27;
}  // namespace

WindowCommand commandForKey(unsigned char key, bool ctrlHeld) {
  if (key == kCtrlQ) return WindowCommand::kQuit;
  if (key == kEscape) return WindowCommand::kLeaveFullscreen;
  switch (key) {
    case 'q':
    case 'Q':
      return WindowCommand::kQuit;
    case 'f':
    case 'F':
      // Ctrl+F is not fullscreen: leave Ctrl combinations free.
      return ctrlHeld ? WindowCommand::kNone : WindowCommand::kToggleFullscreen;
    case 't':
    case 'T':
      return ctrlHeld ? WindowCommand::kNone : WindowCommand::kNextTheme;
    default:
      return WindowCommand::kNone;
  }
}

bool DoubleClickDetector::press(int timeMs, int x, int y) {
  const bool isDouble = havePress_ && timeMs - lastTimeMs_ <= kDoubleClickMs &&
                        std::abs(x - lastX_) <= kDoubleClickSlopPx &&
                        std::abs(y - lastY_) <= kDoubleClickSlopPx;
  havePress_ = !isDouble;
  lastTimeMs_ = timeMs;
  lastX_ = x;
  lastY_ = y;
  return isDouble;
}

}  // namespace render
