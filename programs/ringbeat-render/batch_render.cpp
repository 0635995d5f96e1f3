#include "programs/ringbeat-render/batch_render.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "cli/machine_share.h"
#include "cli/option_reader.h"
#include "cli/progress_bar.h"
#include "video/containers.h"
#include "video/frame_shape.h"
#include "video/render_sizing.h"

namespace render_tool {

using cli::OptionReader;
using cli::ProgressBar;

namespace {

std::atomic<int> batchSignal{0};

extern "C" void onBatchInterrupt(int signal) { batchSignal.store(signal); }

ParseResult usage(std::string* message, std::string text) {
  *message = std::move(text);
  return ParseResult::kUsageError;
}

// A track's render in flight.
struct Running {
  std::size_t track;
  int messages;  // its standard error, kept in memory
};

// The last line a render wrote, without its program name: the reason it failed.
std::string lastLine(int fd) {
  std::string text;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const std::size_t start = text.rfind('\n');
  std::string line = start == std::string::npos ? text : text.substr(start + 1);
  const std::string prefix = "ringbeat-render: ";
  if (line.starts_with(prefix)) line.erase(0, prefix.size());
  return line.empty() ? "no message" : line;
}

struct Track {
  BatchInput input;
  std::filesystem::path output;
};

namespace fs = std::filesystem;

int fail(const std::string& text) {
  std::fprintf(stderr, "ringbeat-render: %s\n", text.c_str());
  return 1;
}

// Refused before any frame: a folder that is not there or cannot take files.
bool checkOutputFolder(const fs::path& folder, std::string* error) {
  std::error_code code;
  if (!fs::is_directory(folder, code)) {
    return *error = "the output folder '" + folder.string() + "' does not exist", false;
  }
  // Tried as each render makes its file: unnamed in the folder, where the file system has
  // such files.
  bool writable = false;
  if (const int probe = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); probe >= 0) {
    close(probe);
    writable = true;
  } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    writable = access(folder.c_str(), W_OK | X_OK) == 0;
  }
  if (!writable) {
    return *error = "cannot write into the output folder '" + folder.string() + "': " +
                    std::strerror(errno),
           false;
  }
  return true;
}

// The shard's tracks and the file each writes; no two may write the same file.
bool listTracks(const BatchOptions& options, std::vector<Track>* tracks, std::string* error) {
  std::vector<BatchInput> inputs;
  if (!listInputs(options.operands, &inputs, error)) return false;
  std::map<fs::path, fs::path> named;  // output -> the input that takes it
  for (const BatchInput& input : inputs) {
    if (!inShard(input.relative, options.shard)) continue;
    const fs::path name = outputNameFor(options.namePattern, input);
    if (name.empty()) {
      return *error = "--name gives no file name for '" + input.file.string() + "'", false;
    }
    const fs::path output = options.outputDir / name;
    if (const auto [at, fresh] = named.emplace(output, input.file); !fresh) {
      return *error = "'" + at->second.string() + "' and '" + input.file.string() +
                      "' would both be written to '" + output.string() + "' (see --name)",
             false;
    }
    tracks->push_back({input, output});
  }
  return true;
}

void catchBatchSignals() {
  struct sigaction action {};
  action.sa_handler = onBatchInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool toBeRendered(const Track& track, bool overwrite) {
  std::error_code exists;
  return decideTrack(fs::exists(fs::symlink_status(track.output, exists)), overwrite) ==
         TrackDecision::kRender;
}

// The tracks' renders, side by side as the plan allows, until every one is done or an
// interrupt has stopped the batch and the renders in flight.
class Batch {
 public:
  Batch(const BatchOptions& options, const fs::path& program, std::vector<Track> tracks)
      : options_(options), program_(program), tracks_(std::move(tracks)) {}

  // The exit status: 0, 1 when a track failed or a render could not start, 128 + the signal.
  int run() {
    planShares();
    while ((next_ < tracks_.size() && batchSignal.load() == 0) || !running_.empty()) {
      const int signal = batchSignal.load();
      if (signal == 0) {
        std::string error;
        if (!startTracks(&error)) return fail(error);
      } else {
        forwardInterrupt();
      }
      if (reapOne()) continue;
      if (showProgress_) showProgress();
      if (next_ >= tracks_.size() || running_.size() >= static_cast<std::size_t>(slots_) ||
          signal != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return finish();
  }

 private:
  // How many side by side and the threads of each, from this process's share of the machine;
  // said on standard error.
  void planShares() {
    // The renders' size as their drawing will take it: one-pixel lines and alpha in GL.
    const RenderOptions& each = options_.track;
    const bool onGl = each.transparent ||
                      video::linePixelsFor(video::frameShapeFor(each.widthPx, each.heightPx),
                                           each.lineWidthPx) == 1.0f;
    const cli::MachineShare share = cli::machineShare();
    // Those to render: a rerun's finished files leave their CPUs to the rest.
    const std::size_t toRender = static_cast<std::size_t>(
        std::count_if(tracks_.begin(), tracks_.end(),
                      [this](const Track& track) { return toBeRendered(track, options_.overwrite); }));
    const BatchPlan plan = planBatch(toRender, share.cpus, share.memoryBytes,
                                     {each.widthPx, each.heightPx, each.antialias, onGl},
                                     each.encoderThreads, each.jobs);
    slots_ = plan.sideBySide;
    trackOptions_ = options_.trackOptions;
    if (each.encoderThreads == 0) {
      trackOptions_.insert(trackOptions_.end(),
                           {"--encoder-threads", std::to_string(plan.encoderThreadsEach)});
    }
    if (each.jobs == 0) {
      trackOptions_.insert(trackOptions_.end(), {"--jobs", std::to_string(plan.drawingThreadsEach)});
    }
    std::fprintf(stderr,
                 "ringbeat-render: %zu of %zu tracks to render, up to %d side by side, each with "
                 "--encoder-threads %d --jobs %d (this process may use %s)\n",
                 toRender, tracks_.size(), slots_, plan.encoderThreadsEach,
                 plan.drawingThreadsEach, cli::machineShareText(share).c_str());
  }

  // Starts tracks while there is room and some are left, passing over the finished ones.
  bool startTracks(std::string* error) {
    while (next_ < tracks_.size() && static_cast<int>(running_.size()) < slots_) {
      const std::size_t index = next_++;
      if (!toBeRendered(tracks_[index], options_.overwrite)) {
        ++skipped_;
        continue;
      }
      if (!startRender(index, error)) return false;
    }
    return true;
  }

  // This program again for the track, its standard error kept in memory.
  bool startRender(std::size_t index, std::string* error) {
    const Track& track = tracks_[index];
    std::vector<std::string> words = {program_.string()};
    words.insert(words.end(), trackOptions_.begin(), trackOptions_.end());
    if (options_.overwrite) words.emplace_back("--overwrite");
    words.insert(words.end(), {"--", track.input.file.string(), track.output.string()});
    std::vector<char*> argvOfTrack;
    for (std::string& word : words) argvOfTrack.push_back(word.data());
    argvOfTrack.push_back(nullptr);
    const int messages = memfd_create("ringbeat-render-track", MFD_CLOEXEC);
    if (messages < 0) return *error = "cannot start a render: out of memory", false;
    const pid_t pid = fork();
    if (pid < 0) {
      close(messages);
      return *error = "cannot start a render: no processes left", false;
    }
    if (pid == 0) {
      // Its own process group: a Ctrl+C reaches the batch, which passes it on once. It
      // stops too when the batch is gone.
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGINT);
      const int nothing = open("/dev/null", O_RDWR);
      dup2(nothing, STDIN_FILENO);
      dup2(nothing, STDOUT_FILENO);
      dup2(messages, STDERR_FILENO);
      execv(argvOfTrack[0], argvOfTrack.data());
      _exit(127);
    }
    running_.emplace(pid, Running{index, messages});
    return true;
  }

  // An interrupt goes on to the tracks in flight, once each.
  void forwardInterrupt() {
    for (const auto& [pid, track] : running_) {
      if (forwarded_.insert(pid).second) kill(pid, SIGINT);
    }
  }

  // A render that has ended counted (and named when it failed); false when none has.
  bool reapOne() {
    int status = 0;
    const pid_t ended = running_.empty() ? 0 : waitpid(-1, &status, WNOHANG);
    if (ended <= 0 || running_.count(ended) == 0) return false;
    const Running done = running_[ended];
    running_.erase(ended);
    const Track& track = tracks_[done.track];
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      ++rendered_;
    } else if (batchSignal.load() != 0) {
      // Stopped by the interrupt: its render removed its unfinished file.
    } else {
      ++failed_;
      report("FAILED '" + track.input.file.string() + "': " +
             (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                  : lastLine(done.messages)));
    }
    close(done.messages);
    return true;
  }

  void showProgress() {
    std::string now;
    for (const auto& [pid, track] : running_) {
      now += (now.empty() ? "" : ", ") + tracks_[track.track].input.file.filename().string();
    }
    const std::size_t total = tracks_.size();
    const std::size_t finished = static_cast<std::size_t>(rendered_ + skipped_ + failed_);
    bar_.update(total == 0 ? 1.0 : static_cast<double>(finished) / static_cast<double>(total),
                std::to_string(finished) + "/" + std::to_string(total) + " tracks; now " + now);
  }

  void report(const std::string& line) {
    if (showProgress_) std::fputs("\r\033[K", stderr);
    std::fprintf(stderr, "ringbeat-render: %s\n", line.c_str());
  }

  // The batch's last line and its exit status.
  int finish() {
    if (showProgress_) bar_.finish();
    const std::string total = std::to_string(tracks_.size());
    if (batchSignal.load() != 0) {
      report("interrupted: " + std::to_string(rendered_) + " of " + total +
             " tracks written, no unfinished file left");
      return 128 + batchSignal.load();
    }
    report(std::to_string(rendered_) + " written, " + std::to_string(skipped_) +
           " skipped (already there), " + std::to_string(failed_) + " failed, of " + total +
           " tracks, up to " + std::to_string(slots_) + " side by side");
    return failed_ > 0 ? 1 : 0;
  }

  const BatchOptions& options_;
  const fs::path& program_;
  const std::vector<Track> tracks_;
  std::vector<std::string> trackOptions_;  // each render's, with the plan's thread counts
  int slots_ = 1;
  const bool showProgress_ = isatty(STDERR_FILENO) != 0;
  ProgressBar bar_{0, 20};
  std::map<pid_t, Running> running_;
  std::set<pid_t> forwarded_;
  std::size_t next_ = 0;
  int rendered_ = 0, skipped_ = 0, failed_ = 0;
};

}  // namespace

bool isBatchCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") return false;
    if (arg == "--output-dir" || arg.starts_with("--output-dir=")) return true;
  }
  return false;
}

ParseResult parseBatchOptions(int argc, char** argv, BatchOptions* options, std::string* message) {
  // The programs' one reader; a track's own options are handed on and checked below as a
  // single render checks them.
  OptionReader reader(argc, argv);
  for (OptionReader::Word word; (word = reader.next()) != OptionReader::Word::kEnd;) {
    if (word == OptionReader::Word::kOperand) {
      options->operands.emplace_back(reader.operand());
      continue;
    }
    const std::string_view name = reader.name();
    std::string value;
    const bool ownValue = name == "--output-dir" || name == "--name" || name == "--shard";
    if (ownValue || renderOptionTakesValue(name)) {
      const std::optional<std::string_view> given = reader.value();
      if (!given) return usage(message, reader.error());
      value = *given;
    } else if (!reader.flag()) {
      return usage(message, reader.error());
    }
    if (name == "--help" || name == "-h") return ParseResult::kHelp;
    if (name == "--themes") return ParseResult::kThemes;
    if (name == "--output-dir") {
      if (value.empty()) return usage(message, "--output-dir needs a folder");
      options->outputDir = value;
    } else if (name == "--name") {
      if (value.empty()) return usage(message, "--name needs a pattern");
      options->namePattern = value;
    } else if (name == "--shard") {
      const std::optional<Shard> shard = parseShard(value);
      if (!shard) return usage(message, "--shard takes K/N with 0 <= K < N, not '" + value + "'");
      options->shard = *shard;
    } else if (name == "--overwrite") {
      options->overwrite = true;
    } else if (name == "--lyrics") {
      // One track's lines drawn over every track would be wrong on all but one.
      return usage(message, "--lyrics gives the lines of one track; a batch cannot take it");
    } else {
      options->trackOptions.emplace_back(name);
      if (renderOptionTakesValue(name)) options->trackOptions.push_back(value);
    }
  }
  if (options->operands.empty()) return usage(message, "no FILE or FOLDER given");
  // The tracks' options, checked as a single render of a track checks them.
  std::vector<std::string> words = {"ringbeat-render"};
  words.insert(words.end(), options->trackOptions.begin(), options->trackOptions.end());
  const BatchInput example{"track.flac", "track.flac"};
  const std::filesystem::path name = outputNameFor(options->namePattern, example);
  if (name.empty()) {
    return usage(message, "--name must give a file name, not '" + options->namePattern + "'");
  }
  if (!video::containerFor(name)) {
    return usage(message, "--name must end in " + video::containerChoicesText() + ", not '" +
                              name.string() + "'");
  }
  words.insert(words.end(), {"--", "track.flac", name.string()});
  std::vector<char*> argvOfTrack;
  for (std::string& word : words) argvOfTrack.push_back(word.data());
  argvOfTrack.push_back(nullptr);
  return parseRenderOptions(static_cast<int>(words.size()), argvOfTrack.data(), &options->track,
                            message);
}

int runBatch(const BatchOptions& options, const std::filesystem::path& program) {
  std::vector<Track> tracks;
  std::string error;
  if (!checkOutputFolder(options.outputDir, &error) || !listTracks(options, &tracks, &error)) {
    return fail(error);
  }
  catchBatchSignals();
  Batch batch(options, program, std::move(tracks));
  return batch.run();
}

}  // namespace render_tool
