#pragma once
// The window program's side of the desktop's player controls: the MPRIS service on the
// session bus, told every kPublishPeriodMs what the track is and where it stands, and its
// commands carried out, both on freeglut's thread (a timer), never on the sound server's.
// Without a session bus nothing is started.

#include <filesystem>

#include "audio/engine.h"

inline constexpr unsigned kPublishPeriodMs = 50;

// Once, after the window is made, for the stream playing file on engine (which outlives the
// process's last timer: main's own). Quit ends the main loop as the
// window's close button does, Raise brings the window to the front; the track cannot be paused,
// moved or changed yet, and the desktop is told so (CanPause and the rest are false; CanPlay
// is true, Play while playing does nothing).
void startDesktopControls(audio::Engine& engine, audio::Handle stream,
                          const std::filesystem::path& file);
