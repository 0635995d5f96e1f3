// Plays a file through the engine on the sound server's default sink (PULSE_SINK names another)
// and returns once the position has reached the length; prints the stream's rate and channels.
// Usage: play_probe FILE. Exit 0 played to its end, 2 usage, 3 no server, 4 not playable,
// 5 not ended within the length plus 5 s.
#include <chrono>
#include <cstdio>
#include <thread>

#include "audio/engine.h"
#include "audio/ffmpeg_setup.h"
#include "audio/pulse/output.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: play_probe FILE\n");
    return 2;
  }
  audio::setUpFfmpeg();  // as the programs do
  audio::Engine engine;
  if (!engine.init(audio::makePulseOutput(), 44100, 0)) return 3;
  const audio::Handle handle = engine.streamCreateFile(argv[1], 0, 0, audio::kStreamDefault);
  audio::ChannelInfo info;
  if (!handle || !engine.channelGetInfo(handle, &info) || !engine.channelPlay(handle, false)) {
    std::fprintf(stderr, "play_probe: %s\n", audio::errorText(engine.errorGetCode()));
    return 4;
  }
  std::printf("rate=%d\nchannels=%d\n", info.rateHz, info.channels);
  const std::uint64_t lengthBytes = engine.channelGetLength(handle, audio::kPosByte);
  const auto limit = std::chrono::steady_clock::now() +
                     std::chrono::duration<double>(engine.channelBytes2Seconds(handle, lengthBytes) + 5);
  while (engine.channelGetPosition(handle, audio::kPosByte) < lengthBytes) {
    if (std::chrono::steady_clock::now() > limit) return 5;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  engine.free();
  return 0;
}
