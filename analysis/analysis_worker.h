#pragma once
// The live analysis thread.

#include <chrono>

#include "analysis/analysis_session.h"

namespace analysis {

// Runs session's passes for ever (about every kPassSleep plus the pass's work), so the session
// publishes currentBpm and displaySpectrum and raises trackEnded once the track has
// ended. Never returns: the program ends with the thread still running, so session and its
// source must never be freed.
[[noreturn]] void analysisWorker(AnalysisSession& session);

// Starts analysisWorker(session) on a thread of its own and detaches it at once.
void startAnalysisWorker(AnalysisSession& session);

// A live session's sleeper: blocks the calling thread for pause (real time).
void sleepRealTime(std::chrono::nanoseconds pause);

}  // namespace analysis
