// ringbeat-tempo: the visualiser's beat detector over a whole file, offline, as CSV.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "audio/engine.h"
#include "analysis/tempo_scan.h"

namespace {

constexpr const char* kHelp =
    "Usage: ringbeat-tempo [--pass-ms MS] [--jobs N | --engine] FILE\n"
    "       ringbeat-tempo --help\n"
    "\n"
    "Runs the visualiser's beat detector over the audio file FILE as fast as the machine\n"
    "allows. FILE plays on a silent device whose clock advances MS milliseconds of audio per\n"
    "detector pass (default 3.3, as a pass of the visualiser takes), so the same file and MS\n"
    "always give the same result. One thread decodes FILE while N threads compute the\n"
    "spectra of the coming passes; the detector takes them in order.\n"
    "\n"
    "Standard output is CSV:\n"
    "  seconds,bpm   the header line\n"
    "  0.1,0         one row per 100 ms of audio: the audio time in seconds with one decimal,\n"
    "  0.2,0         and the tempo in whole beats per minute that the detector gave at that\n"
    "  ...           time (0 until it has found a tempo)\n"
    "  final,120     the last line: the tempo at the end of the file\n"
    "\n"
    "When standard error is a terminal, a progress bar is drawn there.\n"
    "\n"
    "Options:\n"
    "  --pass-ms MS  audio milliseconds per detector pass, 0.01 to 1000\n"
    "  --jobs N      spectrum threads, 1 to 256 (default 4, fewer with fewer than 6 cores)\n"
    "  --engine      play FILE through the visualiser's audio engine instead, pass by pass\n"
    "                on one thread: slower, the same output (a cross-check)\n"
    "  --help        this text\n"
    "\n"
    "Exit status: 0 on success, 1 when FILE cannot be opened or decoded, 2 on a usage error.\n";

int usageError(const std::string& message) {
  std::fprintf(stderr, "ringbeat-tempo: %s\nTry 'ringbeat-tempo --help'.\n", message.c_str());
  return 2;
}

// Parses a pass period in milliseconds; false unless it is a number from 0.01 to 1000.
bool parsePassMs(const char* text, double* passMs) {
  char* end = nullptr;
  *passMs = std::strtod(text, &end);
  return end != text && *end == '\0' && *passMs >= 0.01 && *passMs <= 1000.0;
}

// Parses a thread count; false unless it is a whole number from 1 to 256.
bool parseJobs(const char* text, int* jobs) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 256) return false;
  *jobs = static_cast<int>(value);
  return true;
}

// Spectrum threads unless --jobs says otherwise: enough to keep up with the one decoding thread
// (the spectra take about twice its work), leaving a core each to the decoder and the detector.
// Measured on 15 cores, more threads than 4 only made the tool slower, the more so under load.
int defaultJobs() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 2, 1, 4);
}

// Redraws the bar only when its percentage changes.
class ProgressBar {
 public:
  void update(double fraction) {
    const int percent = static_cast<int>(fraction * 100.0);
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r[%.*s%.*s] %3d%%", filled, kBar, kWidth - filled, kSpace, percent);
    std::fflush(stderr);
  }
  void finish() {
    if (shownPercent_ >= 0) std::fputc('\n', stderr);
  }

 private:
  static constexpr int kWidth = 40;
  static constexpr const char* kBar = "########################################";
  static constexpr const char* kSpace = "                                        ";
  int shownPercent_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  analysis::TempoScanOptions options;
  options.spectrumJobs = defaultJobs();
  bool throughEngine = false;
  const char* file = nullptr;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (!optionsEnded && (arg == "--pass-ms" || arg.starts_with("--pass-ms="))) {
      const char* value = arg == "--pass-ms" ? (i + 1 < argc ? argv[++i] : nullptr)
                                             : argv[i] + std::strlen("--pass-ms=");
      double passMs = 0.0;
      if (value == nullptr) return usageError("--pass-ms needs a value");
      if (!parsePassMs(value, &passMs)) {
        return usageError("--pass-ms takes milliseconds from 0.01 to 1000, not '" +
                          std::string(value) + "'");
      }
      options.passPeriod = std::chrono::nanoseconds(std::llround(passMs * 1e6));
    } else if (!optionsEnded && (arg == "--jobs" || arg.starts_with("--jobs="))) {
      const char* value = arg == "--jobs" ? (i + 1 < argc ? argv[++i] : nullptr)
                                          : argv[i] + std::strlen("--jobs=");
      if (value == nullptr) return usageError("--jobs needs a value");
      if (!parseJobs(value, &options.spectrumJobs)) {
        return usageError("--jobs takes a thread count from 1 to 256, not '" + std::string(value) +
                          "'");
      }
    } else if (!optionsEnded && arg == "--engine") {
      throughEngine = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      return usageError("unknown option '" + std::string(arg) + "'");
    } else if (file == nullptr) {
      file = argv[i];
    } else {
      return usageError("only one FILE, please");
    }
  }
  if (file == nullptr) return usageError("no FILE given");

  if (throughEngine) {
    options.spectrumJobs = 0;
    if (const int code = analysis::startOfflineEngine(); code != audio::kOk) {
      std::fprintf(stderr, "ringbeat-tempo: cannot start the silent device: %s\n",
                   audio::errorText(code));
      return 1;
    }
  }

  // The header goes out with the first row, so a file that cannot be played prints nothing.
  bool headerDone = false;
  auto header = [&headerDone] {
    if (!headerDone) std::fputs("seconds,bpm\n", stdout);
    headerDone = true;
  };
  ProgressBar bar;
  const bool showProgress = isatty(STDERR_FILENO) != 0;
  const analysis::TempoScanResult result = analysis::scanTempo(
      file, options,
      [&header](const analysis::TempoRow& row) {
        header();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(row.audioTime);
        std::printf("%lld.%lld,%u\n", static_cast<long long>(ms.count() / 1000),
                    static_cast<long long>(ms.count() % 1000 / 100), row.bpm);
      },
      showProgress ? [&bar](double fraction) { bar.update(fraction); }
                   : std::function<void(double)>{});
  if (showProgress) bar.finish();
  if (result.errorCode != audio::kOk) {
    std::fflush(stdout);
    std::fprintf(stderr, "ringbeat-tempo: cannot play '%s': %s\n", file,
                 audio::errorText(result.errorCode));
    if (throughEngine) audio::free();
    return 1;
  }
  header();
  std::printf("final,%u\n", result.finalBpm);
  if (throughEngine) audio::free();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
