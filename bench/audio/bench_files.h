#pragma once
// Long test files for the benchmarks, made once per run with the ffmpeg command line.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/bench_smoke.h"

namespace audio_bench {

// A file of `seconds` of a tone-plus-noise signal (a few seconds in a smoke run), made with
// ffmpeg's arguments, kept in a folder under the temp folder between runs (remove it to
// regenerate). Benchmark programs running side by side each write their own partial file.
inline std::filesystem::path benchFile(const std::string& name, int fullSeconds,
                                       const std::string& codecArguments) {
  const int seconds = bench::inputSeconds(fullSeconds);
  const auto folder = std::filesystem::temp_directory_path() /
                      (bench::smokeRun() ? "ringbeat-audio-bench-smoke" : "ringbeat-audio-bench");
  std::filesystem::create_directories(folder);
  const auto path = folder / name;
  // Same extension: ffmpeg picks the format from it.
  const auto partial = folder / ("partial-" + std::to_string(::getpid()) + "-" + name);
  if (!std::filesystem::exists(path)) {
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=f=440:d=" + std::to_string(seconds) +
        ",aformat=channel_layouts=stereo' -f lavfi -i 'anoisesrc=a=0.1:d=" +
        std::to_string(seconds) + "' -filter_complex amix=inputs=2 " + codecArguments + " '" +
        partial.string() + "' && mv '" + partial.string() + "' '" + path.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
  }
  return path;
}

}  // namespace audio_bench
