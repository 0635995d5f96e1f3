#pragma once
// `--listen`'s window title: what the desktop's active player plays, "Artist — Title"
// (desktop/mpris/now_playing.h), following it within kTitlePollMs. freeglut's thread, a timer;
// without a session bus the title stays empty.

namespace player {

inline constexpr unsigned kTitlePollMs = 100;

// Once, after the window is made.
void startListenTitle();

}  // namespace player
