// open_probe PATH: creates a stream for PATH on the silent device and exits with the engine's
// error code (0: it opened). Run under setpriv by the tests to open files as another user.
#include <cstdlib>

#include "audio/engine.h"
#include "audio/ffmpeg_setup.h"

int main(int argc, char** argv) {
  if (argc != 2) return 100;
  audio::setUpFfmpeg();  // as the programs do
  audio::Engine engine;
  if (!engine.init(audio::kSilentDevice, 44100, 0)) return 101;
  engine.streamCreateFile(argv[1], 0, 0, audio::kStreamDefault);
  std::_Exit(engine.errorGetCode());  // a decoder thread may still run; nothing to tear down
}
