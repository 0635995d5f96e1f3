#pragma once
// The analysis thread's body: runs the beat detector about every 3 ms, publishes currentBpm and
// displaySpectrum, and raises mainLoopExitRequested once the track has ended. Never returns.
// Reads streamHandle, which must be set before the thread starts.
[[noreturn]] void analysisWorker();
