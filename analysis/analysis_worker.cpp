#include "analysis/analysis_worker.h"

#include <thread>

namespace analysis {

void analysisWorker(AnalysisSession& session) {
  for (;;) session.runPass();
}

void startAnalysisWorker(AnalysisSession& session) {
  std::thread([&session] { analysisWorker(session); }).detach();
}

void sleepRealTime(std::chrono::nanoseconds pause) { std::this_thread::sleep_for(pause); }

}  // namespace analysis
