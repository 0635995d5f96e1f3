// ringbeat-tempo: the tempo of a whole file, offline, as CSV: the tempo estimator's by
// default, or the visualiser's own beat detector's.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "app/progress_bar.h"
#include "app/tempo_options.h"
#include "audio/engine.h"
#include "analysis/tempo_scan.h"
#include "beat/analysis_source.h"
#include "tempo/tempo_estimator.h"

namespace {

using app::TempoOptions;

int usageError(const std::string& message) {
  std::fprintf(stderr, "ringbeat-tempo: %s\nTry 'ringbeat-tempo --help'.\n", message.c_str());
  return 2;
}

// Prints the audio time of a row as seconds with one decimal (truncated, as the rows fall on
// whole tenths) and the comma.
void printRowTime(std::chrono::nanoseconds audioTime) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(audioTime);
  std::printf("%lld.%lld,", static_cast<long long>(ms.count() / 1000),
              static_cast<long long>(ms.count() % 1000 / 100));
}

// Spectrum threads unless --jobs says otherwise: enough to keep up with the one decoding thread
// (the spectra take about twice its work), leaving a core each to the decoder and the detector.
// Measured on 15 cores, more threads than 4 only made the tool slower, the more so under load.
int defaultJobs() {
  // hardware_concurrency may return 0 when the count is unknown. As an int, 0 - 2 gives -2 instead
  // of wrapping, and clamp lifts it to 1. With 4 cores the result is 2, and from 6 cores up it
  // stays at 4.
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 2, 1, 4);
}

// The scan's settings for one file: the pass period, and its spectrum threads (0: through the
// engine, pass by pass).
analysis::TempoScanOptions scanOptions(const TempoOptions& options) {
  analysis::TempoScanOptions scan;
  if (options.passPeriod) scan.passPeriod = *options.passPeriod;
  scan.spectrumJobs = options.throughEngine ? 0 : options.jobs.value_or(defaultJobs());
  return scan;
}

// The CSV of one file on stdout: a row per rowInterval, then the final row. The header goes
// out with the first row, so a file that cannot be played prints nothing. Returns the exit code.
int printFileCsv(const TempoOptions& options, const std::string& file) {
  analysis::TempoScanOptions scan = scanOptions(options);
  const bool live = options.detector == TempoOptions::Detector::kLive;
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
  if (!live) {
    scan.onSpectrum = [&estimator](const float* spectrum, std::chrono::nanoseconds audioTime) {
      estimator.push(spectrum, std::chrono::duration<double>(audioTime).count());
    };
  }
  const analysis::TempoScanResult result = analysis::scanTempo(
      file, scan,
      [&header, &estimator, live](const analysis::TempoRow& row) {
        header();
        printRowTime(row.audioTime);
        if (live) {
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
    std::fprintf(stderr, "ringbeat-tempo: cannot play '%s': %s\n", file.c_str(),
                 audio::errorText(result.errorCode));
    return 1;
  }
  header();
  if (live) {
    std::printf("final,%u\n", result.finalBpm);
  } else {
    std::printf("final,%.1f\n", estimator.wholeFileBpm());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Runs the scans; --engine starts the engine's silent device around them.
int run(const TempoOptions& options) {
  if (options.throughEngine) {
    if (const int code = analysis::startOfflineEngine(); code != audio::kOk) {
      std::fprintf(stderr, "ringbeat-tempo: cannot start the silent device: %s\n",
                   audio::errorText(code));
      return 1;
    }
  }
  const int exitCode = printFileCsv(options, options.inputs.front());
  if (options.throughEngine) audio::free();
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  const TempoOptions options = app::parseTempoOptions(argc, argv);
  switch (options.action) {
    case TempoOptions::Action::kHelp:
      std::fputs(app::kTempoHelp, stdout);
      return 0;
    case TempoOptions::Action::kUsage:
      return usageError(options.error);
    case TempoOptions::Action::kRun:
      break;
  }
  return run(options);
}
