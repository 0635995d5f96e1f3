// ringbeat-tempo: the tempo of a whole file, offline, as CSV (the tempo estimator's by
// default, or the visualiser's own beat detector's), or of every file of a library, one row a
// file.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "library/audio_files.h"
#include "cli/ordered_runs.h"
#include "library/path_text.h"
#include "cli/progress_bar.h"
#include "library/safe_replace.h"
#include "library/tag_writer.h"
#include "programs/ringbeat-tempo/tempo_options.h"
#include "programs/ringbeat-tempo/tempo_range.h"
#include "library/tempo_tagging.h"
#include "audio/engine.h"
#include "audio/ffmpeg_setup.h"
#include "cli/machine_share.h"
#include "analysis/tempo_scan.h"
#include "beat/analysis_source.h"
#include "tempo/tempo_estimator.h"

namespace {

using tempo_tool::TempoOptions;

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

// The cores for one file unless --jobs says otherwise: those the tool may use, up to 6 (a
// decoding thread and 4 spectrum threads beside the estimator's). Measured on 15 cores, more
// spectrum threads than 4 only made the tool slower, the more so under load.
constexpr int kMostCoresForOneFile = 6;

int defaultCores() { return std::min(cli::machineShare().cpus, kMostCoresForOneFile); }

// A tempo as the output writes it, folded into the user's range: tempogram one decimal, live
// whole BPM. The folding takes the value as written, so an answer on the range's edge stays.
std::string bpmText(const TempoOptions& options, double bpm) {
  const char* format = options.detector == TempoOptions::Detector::kLive ? "%.0f" : "%.1f";
  char text[32];
  std::snprintf(text, sizeof text, format, bpm);
  if (options.minBpm > 0.0 || options.maxBpm > 0.0) {
    const double folded = tempo_tool::foldIntoRange(std::strtod(text, nullptr), {options.minBpm, options.maxBpm});
    std::snprintf(text, sizeof text, format, folded);
  }
  return text;
}

// The scan's settings for one file: the pass period, and its cores (0: through the engine, pass
// by pass).
analysis::TempoScanOptions scanOptions(const TempoOptions& options) {
  analysis::TempoScanOptions scan;
  if (options.passPeriod) scan.passPeriod = *options.passPeriod;
  scan.cores = options.throughEngine ? 0 : options.jobs.value_or(defaultCores());
  return scan;
}

// ",0.912" with --confidence, else nothing.
std::string confidenceField(const TempoOptions& options, double confidence) {
  if (!options.confidence) return {};
  char text[32];
  std::snprintf(text, sizeof text, ",%.3f", confidence);
  return text;
}

void reportNoSteadyBeat(const std::string& path, double confidence) {
  std::fflush(stdout);
  std::fprintf(stderr, "ringbeat-tempo: '%s': no steady beat (confidence %.3f): no tempo given\n",
               library::escapePath(path).c_str(), confidence);
}

// The beat grid of the file as CSV in path: the header, then every beat's time. Only the
// header when the file has no steady beat.
bool writeBeats(const std::string& path, const tempo::TempoEstimator& estimator) {
  const tempo::BeatGrid grid = estimator.beatGrid();
  std::string text = "seconds\n";
  if (grid.periodSeconds > 0.0) {
    const double end = estimator.tempogram().pushedFrames() * estimator.tempogram().frameSeconds();
    char row[32];
    for (std::uint64_t k = 0;; ++k) {
      const double t = grid.firstBeatSeconds + static_cast<double>(k) * grid.periodSeconds;
      if (t >= end) break;
      std::snprintf(row, sizeof row, "%.3f\n", t);
      text += row;
    }
  }
  errno = 0;
  std::FILE* out = std::fopen(path.c_str(), "w");
  bool ok = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (out != nullptr && std::fclose(out) != 0) ok = false;
  if (ok) return true;
  std::fprintf(stderr, "ringbeat-tempo: cannot write '%s': %s\n", library::escapePath(path).c_str(),
               std::strerror(errno));
  return false;
}

// "analysed with a damaged stretch (...)" when the scan's decoding met damage, else "".
std::string damageOf(const analysis::TempoScanResult& result) {
  return library::damageOf(result.damagedPackets, result.decodedFrames, result.declaredFrames,
                           result.rateHz);
}

void reportDamage(const std::string& path, const std::string& damage) {
  if (damage.empty()) return;
  std::fflush(stdout);
  std::fprintf(stderr, "ringbeat-tempo: '%s': %s\n", library::escapePath(path).c_str(), damage.c_str());
}

// The CSV of one file on stdout: a row per rowInterval, then the final row. The header goes
// out with the first row, so a file that cannot be played prints nothing. Returns the exit code.
int printFileCsv(const TempoOptions& options, const std::string& file) {
  analysis::TempoScanOptions scan = scanOptions(options);
  const bool live = options.detector == TempoOptions::Detector::kLive;
  bool headerDone = false;
  auto header = [&headerDone, &options] {
    if (!headerDone) std::fputs(options.confidence ? "seconds,bpm,confidence\n" : "seconds,bpm\n", stdout);
    headerDone = true;
  };
  // The rows' confidence field: empty, as only the whole file has one.
  const char* const rowEnd = options.confidence ? ",\n" : "\n";
  cli::ProgressBar bar(0.0);
  const bool showProgress = isatty(STDERR_FILENO) != 0;
  // The estimator takes every pass's spectrum in place of the live detector; rows then carry
  // its local tempo.
  tempo::TempoEstimator estimator(beat::kSpectrumValues);
  if (!live) {
    scan.onSpectrum = [&estimator](const float* spectrum, std::chrono::nanoseconds audioTime) {
      estimator.push(spectrum, std::chrono::duration<double>(audioTime).count());
    };
    scan.spectrumStride = tempo::TempoEstimator::passesPerSpectrum(scan.passPeriod.count());
    scan.spectrumPrecision = audio::SpectrumPrecision::kSingle;
  }
  const analysis::TempoScanResult result = analysis::scanTempo(
      file, scan,
      [&header, &estimator, &options, live, rowEnd](const analysis::TempoRow& row) {
        header();
        printRowTime(row.audioTime);
        std::printf("%s%s", bpmText(options, live ? row.bpm : estimator.localBpm()).c_str(), rowEnd);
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
    std::printf("final,%s\n", bpmText(options, result.finalBpm).c_str());
    const bool written = std::fflush(stdout) == 0;
    reportDamage(file, damageOf(result));
    return written ? 0 : 1;
  }
  const double confidence = estimator.confidence();
  const bool steady = confidence >= tempo::kSteadyBeatConfidence;
  std::printf("final,%s%s\n", steady ? bpmText(options, estimator.wholeFileBpm()).c_str() : "",
              confidenceField(options, confidence).c_str());
  const bool written = std::fflush(stdout) == 0;
  reportDamage(file, damageOf(result));
  if (!steady) reportNoSteadyBeat(file, confidence);
  if (!options.beatsFile.empty() && !writeBeats(options.beatsFile, estimator)) return 1;
  return written ? 0 : 1;
}

// One file's answer in a library run.
struct FileTempo {
  int errorCode = audio::kOk;
  double bpm = 0.0;
  double confidence = 1.0;  // tempogram: the estimator's; live: not known, never refused
  std::string heldTag;     // --skip-tagged: the tempo the file's tag already holds
  std::string tagFailure;  // --write-tags: why the file was left as it was
  std::string damage;      // the damage its audio's reading met (damageOf), or ""
  bool tagged = false;
};

// The whole-file tempo of one file, as the CSV's final row gives it, on cores (0: through an
// engine of the scan's own). Any thread.
FileTempo scanFileTempo(const TempoOptions& options, const std::string& file, int cores) {
  analysis::TempoScanOptions scan = scanOptions(options);
  scan.cores = cores;
  tempo::TempoEstimator estimator(beat::kSpectrumValues);
  const bool live = options.detector == TempoOptions::Detector::kLive;
  if (!live) {
    scan.onSpectrum = [&estimator](const float* spectrum, std::chrono::nanoseconds audioTime) {
      estimator.push(spectrum, std::chrono::duration<double>(audioTime).count());
    };
    scan.spectrumStride = tempo::TempoEstimator::passesPerSpectrum(scan.passPeriod.count());
    scan.spectrumPrecision = audio::SpectrumPrecision::kSingle;
  }
  const analysis::TempoScanResult result =
      analysis::scanTempo(file, scan, [](const analysis::TempoRow&) {});
  FileTempo answer;
  answer.errorCode = result.errorCode;
  answer.bpm = live ? result.finalBpm : estimator.wholeFileBpm();
  if (!live) answer.confidence = estimator.confidence();
  if (answer.errorCode == audio::kOk) answer.damage = damageOf(result);
  return answer;
}

bool isSteady(const FileTempo& answer) { return answer.confidence >= tempo::kSteadyBeatConfidence; }

// One file of a library run: a tag that already holds a tempo (--skip-tagged) ends it
// undecoded; else the scan, and with --write-tags the tempo as written in the row into the file.
// A symbolic link is tagged in the file it leads to, analysed there too. The snapshot comes
// before the scan, so a file changed while it is analysed is not tagged.
FileTempo processFile(const TempoOptions& options, const std::string& file, int cores) {
  if (options.skipTagged) {
    if (std::optional<std::string> held = library::readTempoTag(file, library::linkedFile(file))) {
      FileTempo answer;
      answer.heldTag = *held;
      return answer;
    }
  }
  if (!options.writeTags) return scanFileTempo(options, file, cores);
  const std::string target = library::linkedFile(file);
  if (target.empty()) return scanFileTempo(options, file, cores);
  library::removeStaleCopies(target);
  library::FileSnapshot snapshot;
  const std::string unseen = library::takeSnapshot(target, &snapshot);
  FileTempo answer = scanFileTempo(options, target, cores);
  if (answer.errorCode != audio::kOk) return answer;
  if (!isSteady(answer)) return answer;  // no tempo to write, and said so in its row's place
  const double written = std::strtod(bpmText(options, answer.bpm).c_str(), nullptr);
  if (!unseen.empty()) {
    answer.tagFailure = unseen;
  } else if (written <= 0.0) {
    answer.tagFailure = "no tempo found: left as it is";
  } else {
    answer.tagFailure = library::writeTempoSafely(target, written, snapshot, &answer.damage);
    answer.tagged = answer.tagFailure.empty();
  }
  if (!answer.tagFailure.empty() && target != file) {
    answer.tagFailure = "its target '" + library::escapePath(target) + "': " + answer.tagFailure;
  }
  return answer;
}

// Set by SIGINT and SIGTERM during a run that writes tags: no further file is started.
std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) { interrupted.store(true); }

void reportFailure(const std::string& path, const std::string& reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "ringbeat-tempo: '%s': %s\n", library::escapePath(path).c_str(),
               reason.c_str());
}

// Files side by side and the cores of each, for the cores the tool may use in all.
struct Parallelism {
  int files = 1;
  int coresEach = 1;  // 0: through the engine
};

Parallelism libraryParallelism(const TempoOptions& options, std::size_t fileCount) {
  const int cores = options.jobs.value_or(cli::machineShare().cpus);
  const int files = static_cast<int>(std::clamp<std::size_t>(fileCount, 1, static_cast<std::size_t>(cores)));
  // Through the engine, each file's scan plays on an engine of its own, one thread each.
  if (options.throughEngine) return {files, 0};
  // A file a core while there are enough of them: each file's decoding, spectra and estimator
  // on its one thread, nothing handed between threads. Cores left over go to the few files.
  return {files, std::clamp(cores / files, 1, kMostCoresForOneFile)};
}

// A row "path,bpm" per file of the inputs, in the walk's order; a file that fails on stderr.
// Files found in folders that are no audio, and have no audio file's name, are passed over.
// Returns the exit code: 1 when any input or file failed.
int printLibraryCsv(const TempoOptions& options) {
  const library::MediaWalk walk = library::walkInputs(options.inputs, {.passOver = library::isStaleCopyName});
  bool anyFailed = !walk.problems.empty();
  for (const library::WalkProblem& problem : walk.problems) reportFailure(problem.path, problem.reason);
  std::fputs(options.confidence ? "path,bpm,confidence\n" : "path,bpm\n", stdout);

  const Parallelism parallel = libraryParallelism(options, walk.files.size());
  const bool showProgress = isatty(STDERR_FILENO) != 0;
  cli::ProgressBar bar(0.0);
  const std::size_t total = walk.files.size();
  cli::runInOrder<FileTempo>(
      total, parallel.files,
      [&](std::size_t i) { return processFile(options, walk.files[i].path, parallel.coresEach); },
      [&](std::size_t i, FileTempo& answer) {
        const library::WalkedFile& file = walk.files[i];
        if (answer.errorCode == audio::kOk) {
          const bool held = !answer.heldTag.empty();
          const bool steady = held || isSteady(answer);
          // A held tag is anyone's text: quoted, it stays one field of one row.
          const std::string bpm =
              held ? library::csvField(answer.heldTag) : steady ? bpmText(options, answer.bpm) : "";
          const std::string confidence = held ? (options.confidence ? "," : "")
                                              : confidenceField(options, answer.confidence);
          std::printf("%s,%s%s\n", library::csvField(library::escapePath(file.path)).c_str(), bpm.c_str(),
                      confidence.c_str());
          if (!steady) {
            if (showProgress) bar.finish();
            reportNoSteadyBeat(file.path, answer.confidence);
          }
          if (!answer.damage.empty()) {
            if (showProgress) bar.finish();
            reportFailure(file.path, answer.damage);
          }
          if (!answer.tagFailure.empty()) {
            anyFailed = true;
            if (showProgress) bar.finish();
            reportFailure(file.path, "not tagged: " + answer.tagFailure);
          }
          return;
        }
        const bool notAudio =
            answer.errorCode == audio::kErrorFileFormat || answer.errorCode == audio::kErrorFileOpen;
        if (file.inFolder && notAudio && !library::isAudioFileName(file.path)) return;
        anyFailed = true;
        if (showProgress) bar.finish();
        reportFailure(file.path, library::isPointingFileName(file.path)
                                     ? "a playlist or other file that points elsewhere: refused"
                                     : audio::errorText(answer.errorCode));
      },
      [&](std::size_t done) {
        if (showProgress) {
          bar.update(static_cast<double>(done) / static_cast<double>(total),
                     std::to_string(done) + " files done, " + std::to_string(total - done) + " left");
        }
      },
      [] { return interrupted.load(); });
  if (showProgress) bar.finish();
  if (std::fflush(stdout) != 0) anyFailed = true;
  if (interrupted.load()) {
    std::fprintf(stderr, "ringbeat-tempo: interrupted; the files not reached are as they were\n");
    return 130;
  }
  return anyFailed ? 1 : 0;
}

// Several inputs, a folder, or tags to write or skip make a library run; one file gives its CSV.
bool isLibraryRun(const TempoOptions& options) {
  if (options.inputs.size() != 1 || options.writeTags || options.skipTagged) return true;
  struct stat info {};
  return stat(options.inputs.front().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Runs the scans (each scan through the engine makes an engine of its own).
int run(const TempoOptions& options) {
  if (options.writeTags) {
    // The files being tagged finish or are left whole; none is started after the signal.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
  }
  return isLibraryRun(options) ? printLibraryCsv(options)
                               : printFileCsv(options, options.inputs.front());
}

}  // namespace

int main(int argc, char** argv) {
  const TempoOptions options = tempo_tool::parseTempoOptions(argc, argv);
  switch (options.action) {
    case TempoOptions::Action::kHelp:
      std::fputs(tempo_tool::kTempoHelp, stdout);
      return 0;
    case TempoOptions::Action::kUsage:
      return usageError(options.error);
    case TempoOptions::Action::kRun:
      break;
  }
  audio::setUpFfmpeg();
  return run(options);
}
