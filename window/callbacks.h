#pragma once
// The window's freeglut callbacks. freeglut calls them on the thread that runs its main loop (the
// program's main thread), and only that thread may call these.

#include "analysis/resting_sleeper.h"
#include "audio/engine.h"
#include "render/look.h"
#include "analysis/visual_session.h"
#include "window/commands.h"

namespace render {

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

// The track the window draws: its session, and the engine and stream whose level the pulse
// circle shows (engine nullptr: none, the loudness stays 0). Set once before the first frame;
// the session and the engine must live as long as any callback may run: in the program, the
// session is never freed and the engine is main's own.
void setWindowSession(VisualSession& session, audio::Engine* engine, audio::Handle levelStream);

// Lets the window rest (window/frame_rest.h: few frames a second after 5 s without
// sound, every frame again within a frame's pause of its return), and the session's worker
// with it through sleeper, the session's sleeper. Set once before the first frame, for
// --listen; unset, every frame is drawn. sleeper lives as long as the session.
void setWindowRest(analysis::RestingSleeper& sleeper);

// The looks the window draws in: looks[first] from the first frame, and t steps to the next
// (after the last, the first). looks must hold count >= 1 entries and live as long as any
// callback may run, like the session. Unset, the window draws the default render::Look.
void setWindowLooks(const Look* looks, int count, int first);

// The host's player: it carries out the player's commands (isPlayerCommand in commands.h) that
// the keys ask for. Without one those keys do nothing. Called on the window's thread.
using PlayerCommandHandler = void (*)(WindowCommand command);
void setPlayerCommandHandler(PlayerCommandHandler handler);

// Asked when the session's analysis has raised mainLoopExitRequested (the track has ended):
// true when the host plays on (a next track), so the main loop goes on; false, or without
// one, the main loop is left. It may be asked more than once for one end.
using TrackEndHandler = bool (*)();
void setTrackEndHandler(TrackEndHandler handler);

// The stream whose level the pulse circle shows from now on (a new track).
void setWindowLevelStream(audio::Handle levelStream);

// While paused the picture holds still: the figures' clock stops (PausableClock), the loudness
// shown stays, and no frame is asked for; a frame the window system asks for draws the same
// picture again. Resumed, the frames go on from the same moment. The host calls it when the
// track pauses or resumes, once the window exists.
void setWindowPaused(bool paused);

// Display callback: sleeps 20 ms, draws one frame of the session, swaps, asks for the next (at
// rest, leaves that to a timer; paused, asks for none). Leaves the main loop when the
// session's analysis has raised mainLoopExitRequested.
void renderFrame();

// Timer callback, armed once by main and re-arming itself every kExitWatchPeriodMs: leaves the
// main loop when the session's analysis has raised mainLoopExitRequested. freeglut calls no display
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

}  // namespace render
