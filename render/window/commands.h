#pragma once
// What the keys and clicks in the window ask for. No freeglut here: pure and testable.

namespace render {

enum class WindowCommand {
  kNone,
  kToggleFullscreen,  // f, F11, a double-click
  kLeaveFullscreen,   // Esc; nothing when the window is not fullscreen
  kQuit,              // q, Ctrl+Q: end now, as the window's close button does
  kNextTheme,         // t: the next theme's colours from the next frame on
};

// For a character key as freeglut reports it: the character after Shift and Ctrl (Ctrl+Q
// arrives as 17), ctrlHeld from its modifier state.
WindowCommand commandForKey(unsigned char key, bool ctrlHeld);

// Tells a double-click from two separate clicks: the second press of the left button within
// kDoubleClickMs and kDoubleClickSlopPx of the first. A third press starts a new pair.
class DoubleClickDetector {
 public:
  static constexpr int kDoubleClickMs = 400;   // GTK's default double-click time
  static constexpr int kDoubleClickSlopPx = 5;

  // A left-button press at window pixel (x, y) at timeMs (any monotonic ms clock); true when
  // it completes a double-click.
  bool press(int timeMs, int x, int y);

 private:
  bool havePress_ = false;
  int lastTimeMs_ = 0;
  int lastX_ = 0;
  int lastY_ = 0;
};

}  // namespace render
