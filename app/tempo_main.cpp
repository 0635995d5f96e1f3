// ringbeat-tempo: the tempo of a whole file, offline, as CSV: the tempo estimator's by
// default, or the visualiser's own beat detector's.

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

#include "app/progress_bar.h"
#include "audio/engine.h"
#include "analysis/tempo_scan.h"
#include "beat/analysis_source.h"
#include "tempo/tempo_estimator.h"

namespace {

constexpr const char* kHelp =
    "Usage: ringbeat-tempo [--detector tempogram|live] [--pass-ms MS] [--jobs N | --engine] FILE\n"
    "       ringbeat-tempo --help\n"
    "\n"
    "Finds the tempo of the audio file FILE as fast as the machine allows. FILE plays on a\n"
    "silent device whose clock advances MS milliseconds of audio per pass (default 3.3, as a\n"
    "pass of the visualiser takes), so the same file and MS always give the same result. One\n"
    "thread decodes FILE while N threads compute the spectra of the coming passes; the\n"
    "detector takes them in order.\n"
    "\n"
    "Detectors:\n"
    "  tempogram     the default: the tempo of the music. Onset strength from every pass's\n"
    "                spectrum, its autocorrelation, and the beat period that the half-bar and\n"
    "                bar periods support best, with a preference for tempi near 140 BPM\n"
    "  live          what the visualiser's picture hears: its beat detector (the median of\n"
    "                its bands' onset rates), whole BPM, 0 to 199\n"
    "\n"
    "Standard output is CSV:\n"
    "  seconds,bpm    the header line\n"
    "  0.1,0.0        one row per 100 ms of audio: the audio time in seconds with one decimal,\n"
    "  ...            and the tempo at that time. tempogram: the tempo of the last 6 s or so,\n"
    "  6.1,121.3      one decimal, 0.0 until 6 s of audio have passed and in silence. live:\n"
    "  ...            the detector's tempo in whole BPM (0 until it has found one)\n"
    "  final,120.2    the last line: tempogram: the tempo of the whole file; live: the\n"
    "                 detector's tempo at the end of the file\n"
    "\n"
    "When standard error is a terminal, a progress bar is drawn there.\n"
    "\n"
    "Options:\n"
    "  --detector D  tempogram (default) or live, as above\n"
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

enum class Detector { kTempogram, kLive };

// Parses a detector name; false unless it is one of the two.
bool parseDetector(std::string_view text, Detector* detector) {
  if (text == "tempogram") {
    *detector = Detector::kTempogram;
  } else if (text == "live") {
    *detector = Detector::kLive;
  } else {
    return false;
  }
  return true;
}

// Prints the audio time of a row as seconds with one decimal (truncated, as the rows fall on
// whole tenths) and the comma.
void printRowTime(std::chrono::nanoseconds audioTime) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(audioTime);
  std::printf("%lld.%lld,", static_cast<long long>(ms.count() / 1000),
              static_cast<long long>(ms.count() % 1000 / 100));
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

}  // namespace

int main(int argc, char** argv) {
  analysis::TempoScanOptions options;
  options.spectrumJobs = defaultJobs();
  bool throughEngine = false;
  Detector detector = Detector::kTempogram;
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
    } else if (!optionsEnded && (arg == "--detector" || arg.starts_with("--detector="))) {
      const char* value = arg == "--detector" ? (i + 1 < argc ? argv[++i] : nullptr)
                                              : argv[i] + std::strlen("--detector=");
      if (value == nullptr) return usageError("--detector needs a value");
      if (!parseDetector(value, &detector)) {
        return usageError("--detector takes tempogram or live, not '" + std::string(value) + "'");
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

  if (throughEngine) options.spectrumJobs = 0;

  // The header goes out with the first row, so a file that cannot be played prints nothing.
  bool headerDone = false;
  auto header = [&headerDone] {
    if (!headerDone) std::fputs("seconds,bpm\n", stdout);
    headerDone = true;
  };
  app::ProgressBar bar(0.0);
  const bool showProgress = isatty(STDERR_FILENO) != 0;
  // The estimator takes every pass's spectrum in place of the live detector; rows then carry
  // its local tempo.
  tempo::TempoEstimator estimator(beat::kSpectrumValues);
  if (detector == Detector::kTempogram) {
    options.onSpectrum = [&estimator](const float* spectrum, std::chrono::nanoseconds audioTime) {
      estimator.push(spectrum, std::chrono::duration<double>(audioTime).count());
    };
  }
  const analysis::TempoScanResult result = analysis::scanTempo(
      file, options,
      [&header, &estimator, detector](const analysis::TempoRow& row) {
        header();
        printRowTime(row.audioTime);
        if (detector == Detector::kLive) {
          std::printf("%u\n", row.bpm);
        } else {
          std::printf("%.1f\n", estimator.localBpm());
        }
      },
      showProgress ? [&bar](double fraction) { bar.update(fraction); }
                   : std::function<void(double)>{});
  if (showProgress) bar.finish();
  if (result.errorCode != audio::kOk) {
    std::fflush(stdout);
    std::fprintf(stderr, "ringbeat-tempo: cannot play '%s': %s\n", file,
                 audio::errorText(result.errorCode));
    return 1;
  }
  header();
  if (detector == Detector::kLive) {
    std::printf("final,%u\n", result.finalBpm);
  } else {
    std::printf("final,%.1f\n", estimator.wholeFileBpm());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
