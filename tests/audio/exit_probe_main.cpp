// Helper program for the exit test: plays a file, keeps two threads calling into the engine,
// and ends the process with exit(0) from another thread while all of it runs, the way the
// window library ends the program. Usage: audio_exit_probe DEVICE FILE, DEVICE "server" (the
// sound server's default sink) or an engine device number.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine.h"
#include "audio/ffmpeg_setup.h"
#include "audio/pulse/output.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  audio::setUpFfmpeg();  // as the programs do
  // Never destroyed: exit() leaves main's objects as they are under the threads still calling.
  audio::Engine engine;
  const bool started = std::string(argv[1]) == "server"
                           ? engine.init(audio::makePulseOutput(), 44100, 0)
                           : engine.init(std::atoi(argv[1]), 44100, 0);
  if (!started) return 3;
  const audio::Handle handle = engine.streamCreateFile(argv[2], 0, 0, audio::kStreamDefault);
  if (!handle || !engine.channelPlay(handle, false)) return 4;
  for (int t = 0; t < 2; ++t) {
    std::thread([handle, &engine] {
      std::vector<float> bins(2048);
      float levels[audio::kMaxChannels];
      for (;;) {
        engine.channelGetData(handle, bins.data(), audio::kDataFft4096);
        engine.channelGetLevelEx(handle, levels, 0.05f, audio::kLevelRms);
        engine.channelGetPosition(handle, audio::kPosByte);
      }
    }).detach();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::thread([] { std::exit(0); }).join();
  return 5;  // not reached
}
