#pragma once
// The window's freeglut callbacks. Main thread only.

// The window's current size in pixels; 1280 x 720 until the first reshape.
extern float windowWidth;
extern float windowHeight;

// Display callback: sleeps 20 ms, draws one frame, swaps, asks for the next. Leaves the main
// loop when the worker has raised mainLoopExitRequested.
void renderFrame();

// Reshape callback: viewport and a pixel projection with y pointing down.
void reshapeWindow(int width, int height);
