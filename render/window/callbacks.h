#pragma once
// The window's freeglut callbacks. freeglut calls them on the thread that runs its main loop (the
// program's main thread), and only that thread may call these.

#include "analysis/resting_sleeper.h"
#include "audio/engine.h"
#include "render/look.h"
#include "render/visual_session.h"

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

// Lets the window rest (render/window/frame_rest.h: few frames a second after 5 s without
// sound, every frame again within a frame's pause of its return), and the session's worker
// with it through sleeper, the session's sleeper. Set once before the first frame, for
// --listen; unset, every frame is drawn. sleeper lives as long as the session.
void setWindowRest(analysis::RestingSleeper& sleeper);

// The looks the window draws in: looks[first] from the first frame, and t steps to the next
// (after the last, the first). looks must hold count >= 1 entries and live as long as any
// callback may run, like the session. Unset, the window draws the default render::Look.
void setWindowLooks(const Look* looks, int count, int first);

// Display callback: sleeps 20 ms, draws one frame of the session, swaps, asks for the next (at
// rest, leaves that to a timer).
// Leaves the main loop when the session's analysis has raised mainLoopExitRequested.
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
// (the same end as the window's close button), t steps to the next look.
void keyPressed(unsigned char key, int x, int y);

// Special-key callback: F11 toggles fullscreen.
void specialKeyPressed(int key, int x, int y);

// Mouse callback: a double-click of the left button toggles fullscreen.
void mouseButtonChanged(int button, int state, int x, int y);

}  // namespace render
