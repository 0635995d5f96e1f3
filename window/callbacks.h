#pragma once
// The window's freeglut callbacks. freeglut calls them on the thread that runs its main loop (the
// program's main thread), and only that thread may call these.

#include <cstdint>
#include <vector>

#include "analysis/resting_sleeper.h"
#include "lyrics/timed_text.h"
#include "render/look.h"
#include "analysis/visual_session.h"
#include "window/commands.h"

namespace window {

// The size the window is created at, in pixels.
inline constexpr int kInitialWindowWidth = 1280;
inline constexpr int kInitialWindowHeight = 720;

struct WindowSize {
  float width;
  float height;
};

// The window's current size in pixels, as the last reshape reported it; the initial size until
// the first reshape.
WindowSize windowSize();

// Where the pulse circle's loudness is read, pushed in by the host as the renderer's frames are
// given theirs: readLevels fills levels (room for kMaxLevelChannels, render/loudness_meter.h)
// with each channel's RMS over the last lengthSeconds of the sound now playing; only levels[0]
// is used, and a failed read may leave the buffer as it was. Called on the window's thread.
class LevelSource {
 public:
  virtual void readLevels(float* levels, float lengthSeconds) = 0;

 protected:
  ~LevelSource() = default;
};

// Where the lyrics' time is read, pushed in by the host each frame: the position heard now in
// the track playing, in ms. Called on the window's thread.
class TrackTimeSource {
 public:
  virtual std::int64_t positionMs() = 0;

 protected:
  ~TrackTimeSource() = default;
};

// The lyrics of the track playing now (lines empty: none), drawn over the figures at the
// position time reads, as a video draws them. The host sets them again for each new track;
// time must live as long as any callback may run. Window's thread.
void setWindowLyrics(std::vector<lyrics::TimedLine> lines, TrackTimeSource* time);

// The track the window draws: its session, and where the pulse circle's loudness is read
// (levels nullptr: nowhere, the loudness stays 0). Set once before the first frame; both must
// live as long as any callback may run: in the program they are never freed.
void setWindowSession(analysis::VisualSession& session, LevelSource* levels);

// Lets the window rest (window/frame_rest.h: few frames a second after 5 s without
// sound, every frame again within a frame's pause of its return), and the session's worker
// with it through sleeper, the session's sleeper. Set once before the first frame, for
// --listen; unset, every frame is drawn. sleeper lives as long as the session.
void setWindowRest(analysis::RestingSleeper& sleeper);

// The looks the window draws in: looks[first] from the first frame, and t steps to the next
// (after the last, the first). looks must hold count >= 1 entries and live as long as any
// callback may run, like the session. Unset, the window draws the default render::Look.
void setWindowLooks(const render::Look* looks, int count, int first);

// The host's player: it carries out the player's commands (isPlayerCommand in commands.h) that
// the keys ask for. Without one those keys do nothing. Called on the window's thread.
using PlayerCommandHandler = void (*)(WindowCommand command);
void setPlayerCommandHandler(PlayerCommandHandler handler);

// Asked when the session's analysis has raised trackEnded (the track has ended):
// true when the host plays on (a next track), so the main loop goes on; false, or without
// one, the main loop is left. It may be asked more than once for one end.
using TrackEndHandler = bool (*)();
void setTrackEndHandler(TrackEndHandler handler);

// While paused the picture holds still: the figures' clock stops (PausableClock), the loudness
// shown stays, and no frame is asked for; a frame the window system asks for draws the same
// picture again. Resumed, the frames go on from the same moment. The host calls it when the
// track pauses or resumes, once the window exists.
void setWindowPaused(bool paused);

// Display callback: sleeps 20 ms, draws one frame of the session, swaps, asks for the next (at
// rest, leaves that to a timer; paused, asks for none). Leaves the main loop when the
// session's analysis has raised trackEnded.
void renderFrame();

// Timer callback, armed once by main and re-arming itself every kExitWatchPeriodMs: leaves the
// main loop when the session's analysis has raised trackEnded. freeglut calls no display
// callback while the window is unmapped (minimised), so without it a hidden window would keep
// the program alive after the track has ended.
inline constexpr unsigned kExitWatchPeriodMs = 100;
void watchExitRequest(int unused);

// Reshape callback: viewport and a pixel projection with y pointing down.
void reshapeWindow(int width, int height);

// Keyboard callback: f toggles fullscreen, Esc leaves it, q and Ctrl+Q leave the main loop
// (the same end as the window's close button), t steps to the next look; the player's keys
// go to the host's handler (commandForKey in commands.h).
void keyPressed(unsigned char key, int x, int y);

// Special-key callback: F11 toggles fullscreen; arrows, Home, Page Up and Page Down go to the
// host's handler (commandForSpecialKey).
void specialKeyPressed(int key, int x, int y);

// Mouse callback: a double-click of the left button toggles fullscreen.
void mouseButtonChanged(int button, int state, int x, int y);

}  // namespace window
