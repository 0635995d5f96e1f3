#pragma once
// The window program's side of the desktop's player controls: the MPRIS service on the
// session bus, told every kPublishPeriodMs what the track is and where it stands, and its
// commands carried out, both on freeglut's thread (a timer), never on the sound server's.
// Without a session bus nothing is started.

#include <filesystem>

#include "app/playback_control.h"
#include "audio/engine.h"

inline constexpr unsigned kPublishPeriodMs = 50;

// Once, after the window is made, for the stream playing file, driven through player (which
// must outlive the program: it is never freed): play, pause, stop, seek, volume and tracks as
// the window's keys do, its state published as it changes. Quit ends the main loop as the
// window's close button does, Raise brings the window to the front.
void startDesktopControls(audio::Handle stream, const std::filesystem::path& file,
                          PlaybackControl& player);
