// Records the left channel of a source of the test's sound server and prints, one a line, the moment
// (CLOCK_MONOTONIC, microseconds) each burst arrived there: the first sample above the
// threshold after at least 100 ms below it. The moment is that of the read that returned the
// sample, less the frames after it in that read, so it is good to a fragment (5 ms). Runs until
// killed; lines are flushed one by one.
// Usage: monitor_onsets SOURCE RATE [THRESHOLD]   (THRESHOLD: 0.3 full scale)
//        monitor_onsets --now                     (prints the clock, for the test's own moments)
#include <pulse/error.h>
#include <pulse/simple.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::int64_t nowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--now") {
    std::printf("%lld\n", static_cast<long long>(nowUs()));
    return 0;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: monitor_onsets SOURCE RATE [THRESHOLD]\n");
    return 2;
  }
  const int rate = std::atoi(argv[2]);
  const float threshold = argc > 3 ? std::strtof(argv[3], nullptr) : 0.3f;
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_FLOAT32LE;
  spec.rate = static_cast<std::uint32_t>(rate);
  spec.channels = 1;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(5000, &spec));
  // The left channel alone: the tests put their bursts there and other sound beside them.
  pa_channel_map left{};
  left.channels = 1;
  left.map[0] = PA_CHANNEL_POSITION_FRONT_LEFT;
  int error = 0;
  pa_simple* simple = pa_simple_new(nullptr, "monitor_onsets", PA_STREAM_RECORD, argv[1],
                                    "onsets", &spec, &left, &attr, &error);
  if (!simple) {
    std::fprintf(stderr, "monitor_onsets: %s\n", pa_strerror(error));
    return 1;
  }
  const std::size_t chunk = static_cast<std::size_t>(rate) / 200;  // 5 ms
  std::vector<float> samples(chunk);
  const std::int64_t quietFrames = rate / 10;
  std::int64_t quietRun = quietFrames;  // the first burst counts even at the very start
  std::printf("ready %lld\n", static_cast<long long>(nowUs()));
  std::fflush(stdout);
  for (;;) {
    if (pa_simple_read(simple, samples.data(), chunk * sizeof(float), &error) < 0) {
      std::fprintf(stderr, "monitor_onsets: %s\n", pa_strerror(error));
      return 1;
    }
    const std::int64_t readUs = nowUs();
    for (std::size_t i = 0; i < chunk; ++i) {
      if (std::fabs(samples[i]) < threshold) {
        ++quietRun;
        continue;
      }
      if (quietRun >= quietFrames) {
        const auto after = static_cast<std::int64_t>(chunk - 1 - i);
        std::printf("%lld\n", static_cast<long long>(readUs - after * 1'000'000 / rate));
        std::fflush(stdout);
      }
      quietRun = 0;
    }
  }
}
