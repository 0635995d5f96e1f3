#pragma once
// Values that cross from the analysis worker to the window's callbacks.
// Every one is std::atomic (trivially destructible), so they stay usable up to the last moment
// of the process, while the detached worker still runs during exit.

#include <array>
#include <atomic>

#include "audio/engine.h"

// The playing stream; written once by main before the worker starts, read-only afterwards.
extern audio::Handle streamHandle;

// Current tempo in beats per minute, 0..199. Written by the worker once per pass.
extern std::atomic<int> currentBpm;

// Smoothed spectrum for display, values 0..1023. Written by the worker once per pass in one
// sweep, read with relaxed loads by the frames: a frame may mix two passes, never a torn float.
inline constexpr int kDisplaySpectrumSize = 1024;
extern std::array<std::atomic<float>, kDisplaySpectrumSize> displaySpectrum;

// Raised by the worker when the track has ended (and again on every later pass). The display
// callback checks it on the main thread and leaves the main loop itself.
extern std::atomic<bool> mainLoopExitRequested;
