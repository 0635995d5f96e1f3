#pragma once
// The window program's side of the desktop's player controls: the MPRIS service on the
// session bus, told every kPublishPeriodMs what the track is and where it stands, and its
// commands carried out, both on freeglut's thread (a timer), never on the sound server's.
// Without a session bus nothing is started.

#include <filesystem>

#include "player/playback_control.h"
#include "audio/engine.h"

namespace player {

inline constexpr unsigned kPublishPeriodMs = 50;

// Once, after the window is made, for the tracks player plays (it must outlive the program:
// it is never freed), driven as the window's keys drive it: play, pause, stop, seek, volume and
// tracks; its state, the track's tags with it, published as it changes. Quit ends the main
// loop as the window's close button does, Raise brings the window to the front.
void startDesktopControls(PlaybackControl& player);

}  // namespace player
