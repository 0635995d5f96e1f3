// Opens one file in the engine (silent device, manual clock), plays it through while reading
// the spectrum and level, and prints what that cost the process, on one line:
//   code=<creation error> length=<bytes> rss_kb=<peak resident growth> vm_kb=<peak size growth>
// Growth is counted from just before the file is opened. A separate process, so the peaks are
// this file's alone. Usage: untrusted_memory_probe FILE
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "audio/engine.h"
#include "audio/ffmpeg_setup.h"

namespace {

// A "Name:   123 kB" field of /proc/self/status, in kB; -1 when absent.
long statusKb(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  audio::setUpFfmpeg();  // as the programs do
  audio::Engine engine(audio::Clock::kManual);
  if (!engine.init(audio::kSilentDevice, 44100, 0)) {
    std::fprintf(stderr, "init failed: %d\n", engine.errorGetCode());
    return 2;
  }
  const long rssBefore = statusKb("VmHWM");
  const long vmBefore = statusKb("VmPeak");

  const audio::Handle handle = engine.streamCreateFile(argv[1], 0, 0, audio::kStreamDefault);
  const int code = engine.errorGetCode();
  std::uint64_t length = 0;
  if (handle != 0) {
    length = engine.channelGetLength(handle, audio::kPosByte);
    audio::ChannelInfo info;
    engine.channelGetInfo(handle, &info);
    engine.channelPlay(handle, false);
    std::vector<float> spectrum(2048);
    std::vector<float> levels(audio::kMaxChannels);
    // Through the end, or two minutes of it when the stream claims more.
    for (int step = 0; step < 2400; ++step) {
      engine.advanceClock(std::chrono::milliseconds(50));
      engine.channelGetData(handle, spectrum.data(), audio::kDataFft4096);
      engine.channelGetLevelEx(handle, levels.data(), 0.05f, audio::kLevelRms);
      if (engine.channelGetPosition(handle, audio::kPosByte) >= length) break;
    }
  }
  const long rss = statusKb("VmHWM") - rssBefore;
  const long vm = statusKb("VmPeak") - vmBefore;
  std::printf("code=%d length=%llu rss_kb=%ld vm_kb=%ld\n", code,
              static_cast<unsigned long long>(length), rss, vm);
  engine.free();
  return 0;
}
