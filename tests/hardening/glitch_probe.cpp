// glitch_probe FILE: plays FILE on the sound server's default sink with the analysis worker
// running and a loudness read every 20 ms (the program's load on the engine, without the
// window), until the worker sees the track's end; then prints the output's glitch counters
// and the playing time. For tests/hardening/stress_run.sh.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "analysis/analysis_worker.h"
#include "audio/engine.h"
#include "audio/ffmpeg_setup.h"
#include "audio/pulse/output.h"
#include "analysis/engine_analysis_source.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: glitch_probe FILE\n");
    return 2;
  }
  audio::setUpFfmpeg();  // as the programs do
  audio::Engine engine;
  if (!engine.init(audio::makePulseOutput(), 44100, 0)) {
    std::fprintf(stderr, "glitch_probe: no sound server (%d)\n", engine.errorGetCode());
    return 1;
  }
  const audio::Handle streamHandle = engine.streamCreateFile(argv[1], 0, 0, audio::kStreamDefault);
  if (!engine.channelPlay(streamHandle, false)) {
    std::fprintf(stderr, "glitch_probe: cannot play (%d)\n", engine.errorGetCode());
    return 1;
  }
  const auto started = std::chrono::steady_clock::now();
  // Never freed, as in the program: the worker still runs when the probe exits.
  auto* session = new analysis::AnalysisSession(*new analysis::EngineAnalysisSource(engine, streamHandle),
                                                analysis::sleepRealTime);
  analysis::startAnalysisWorker(*session);
  float levels[audio::kMaxChannels];
  while (!session->trackEnded.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    engine.channelGetLevelEx(streamHandle, levels, 0.05f, audio::kLevelRms);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  audio::OutputGlitches glitches;
  engine.channelGetOutputGlitches(streamHandle, &glitches);
  std::printf("server_underruns=%llu ring_short=%llu played_s=%.3f\n",
              static_cast<unsigned long long>(glitches.serverUnderruns),
              static_cast<unsigned long long>(glitches.ringShort), seconds);
  std::fflush(stdout);
  std::_Exit(0);  // the worker still runs; nothing it uses may be torn down
}
