#pragma once
// The window's freeglut callbacks. Main thread only.

// The window's current size in pixels; 1280 x 720 until the first reshape.
extern float windowWidth;
extern float windowHeight;

// Display callback: sleeps 20 ms, draws one frame, swaps, asks for the next. Leaves the main
// loop when the worker has raised mainLoopExitRequested.
void renderFrame();

// Timer callback, armed once by main and re-arming itself every kExitWatchPeriodMs: leaves the
// main loop when the worker has raised mainLoopExitRequested. freeglut calls no display
// callback while the window is unmapped (minimised), so without it a hidden window would keep
// the program alive after the track has ended.
inline constexpr unsigned kExitWatchPeriodMs = 100;
void watchExitRequest(int unused);

// Reshape callback: viewport and a pixel projection with y pointing down.
void reshapeWindow(int width, int height);
