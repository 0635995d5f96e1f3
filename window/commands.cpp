#include "window/commands.h"

#include <cstdlib>

namespace window {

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
    default:
      break;
  }
  // Ctrl combinations other than Ctrl+Q are left free.
  if (ctrlHeld) return WindowCommand::kNone;
  switch (key) {
    case 'f':
    case 'F':
      return WindowCommand::kToggleFullscreen;
    case 't':
    case 'T':
      return WindowCommand::kNextTheme;
    case ' ':
    case 'k':
      return WindowCommand::kPlayPause;
    case '0':
      return WindowCommand::kVolumeUp;
    case '9':
      return WindowCommand::kVolumeDown;
    case 'n':
      return WindowCommand::kNextTrack;
    case 'p':
      return WindowCommand::kPreviousTrack;
    case 'L':
      return WindowCommand::kCycleLoop;
    case 's':
      return WindowCommand::kToggleShuffle;
    default:
      return WindowCommand::kNone;
  }
}

WindowCommand commandForSpecialKey(SpecialKey key, bool shiftHeld) {
  switch (key) {
    case SpecialKey::kF11:
      return WindowCommand::kToggleFullscreen;
    case SpecialKey::kLeft:
      return shiftHeld ? WindowCommand::kSeekBackLong : WindowCommand::kSeekBack;
    case SpecialKey::kRight:
      return shiftHeld ? WindowCommand::kSeekForwardLong : WindowCommand::kSeekForward;
    case SpecialKey::kHome:
      return WindowCommand::kSeekToStart;
    case SpecialKey::kUp:
      return WindowCommand::kVolumeUp;
    case SpecialKey::kDown:
      return WindowCommand::kVolumeDown;
    case SpecialKey::kPageDown:
      return WindowCommand::kNextTrack;
    case SpecialKey::kPageUp:
      return WindowCommand::kPreviousTrack;
    case SpecialKey::kOther:
      break;
  }
  return WindowCommand::kNone;
}

bool isPlayerCommand(WindowCommand command) {
  switch (command) {
    case WindowCommand::kNone:
    case WindowCommand::kToggleFullscreen:
    case WindowCommand::kLeaveFullscreen:
    case WindowCommand::kQuit:
    case WindowCommand::kNextTheme:
      return false;
    default:
      return true;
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

}  // namespace window
