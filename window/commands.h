#pragma once
// What the keys and clicks in the window ask for. No freeglut here: pure and testable.

namespace window {

// The player's keys follow mpv's where it has one.
enum class WindowCommand {
  kNone,
  kToggleFullscreen,  // f, F11, a double-click
  kLeaveFullscreen,   // Esc; nothing when the window is not fullscreen
  kQuit,              // q, Ctrl+Q: end now, as the window's close button does
  kNextTheme,         // t: the next theme's colours from the next frame on
  kPlayPause,         // Space, k
  kSeekBack,          // Left: 5 s back
  kSeekForward,       // Right: 5 s on
  kSeekBackLong,      // Shift+Left: 60 s back
  kSeekForwardLong,   // Shift+Right: 60 s on
  kSeekToStart,       // Home
  kVolumeUp,          // Up, 0
  kVolumeDown,        // Down, 9
  kNextTrack,         // n, Page Down
  kPreviousTrack,     // p, Page Up
  kCycleLoop,         // L: no loop, the track, the tracks (mpv's L loops the playlist)
  kToggleShuffle,     // s: the tracks in a random order or the given one
};

// The seeks' steps in milliseconds, as mpv's.
inline constexpr int kSeekStepMs = 5'000;
inline constexpr int kLongSeekStepMs = 60'000;

// True for the commands the player carries out (pause, seek, volume, tracks), which the
// window hands to its host; the others the window carries out itself.
bool isPlayerCommand(WindowCommand command);

// For a character key as freeglut reports it: the character after Shift and Ctrl (Ctrl+Q
// arrives as 17), ctrlHeld from its modifier state.
WindowCommand commandForKey(unsigned char key, bool ctrlHeld);

// The keys without a character that mean something here; freeglut's codes are mapped to these
// by the callbacks.
enum class SpecialKey { kOther, kF11, kLeft, kRight, kUp, kDown, kHome, kPageUp, kPageDown };

// For a special key, shiftHeld from its modifier state.
WindowCommand commandForSpecialKey(SpecialKey key, bool shiftHeld);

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

}  // namespace window
