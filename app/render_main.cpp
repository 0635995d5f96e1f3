// ringbeat-render: the visualisation of a whole track, drawn offscreen frame by frame and
// written with the track's audio to a video file, as fast as the machine allows.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis_session.h"
#include "analysis/tempo_scan.h"
#include "app/render_options.h"
#include "audio/engine.h"
#include "audio/manual_clock.h"
#include "beat/engine_analysis_source.h"
#include "render/frame_composition.h"
#include "render/gl_figure_sink.h"
#include "render/loudness_meter.h"
#include "render/pixel_projection.h"
#include "render/visual_session.h"
#include "render/wide_line_sink.h"
#include "video/encode_thread.h"
#include "video/frame_clock.h"
#include "video/frame_shape.h"
#include "video/offscreen_gl.h"
#include "video/track_audio.h"
#include "video/track_tags.h"
#include "video/video_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// 0 while no signal has come, otherwise the number of the last one, from which the exit status is
// made.
std::atomic<int> interruptSignal{0};

// Only stores the number, since little else is allowed in a signal handler; the frame loop does
// the stopping.
extern "C" void onInterrupt(int signal) { interruptSignal.store(signal); }

void watchInterrupts() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

// Returns the exit status 1, so that a caller can report and leave with one "return fail(...)".
int fail(const std::string& message) {
  std::fprintf(stderr, "ringbeat-render: %s\n", message.c_str());
  return 1;
}

// The partly written output beside OUT, removed unless it was renamed to OUT.
class TempFile {
 public:
  // The file lies in the folder of OUT because a rename cannot cross file systems. For "clip.mp4"
  // the template is "./.clip.mp4.part-XXXXXX", and mkstemp overwrites the six X in place, hence
  // the writable, null-terminated buffer.
  bool create(const std::filesystem::path& out, std::string* error) {
    const std::filesystem::path folder = out.parent_path().empty() ? "." : out.parent_path();
    std::string name = (folder / ("." + out.filename().string() + ".part-XXXXXX")).string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
      *error = "cannot write in '" + folder.string() + "': " + std::strerror(errno);
      return false;
    }
    // Only the reserved name is needed; the writer is given the path, not this descriptor.
    close(fd);
    path_ = buffer.data();
    return true;
  }
  // Covers each early return after create(). The object is declared before the writer and the
  // encoder in renderVideo, so it is destroyed after them and the unlink comes last.
  ~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  // Moves the file to out; without overwrite, an out that appeared meanwhile is kept.
  bool moveTo(const std::filesystem::path& out, bool overwrite, std::string* error) {
    // RENAME_NOREPLACE makes the test for an existing OUT and the rename one atomic step, which a
    // separate check beforehand could not.
    const int moved = overwrite ? rename(path_.c_str(), out.c_str())
                                : renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, out.c_str(),
                                            RENAME_NOREPLACE);
    if (moved != 0) {
      *error = "cannot create '" + out.string() + "': " + std::strerror(errno);
      return false;
    }
    // Readable as an ordinary new file would be (mkstemp makes it private).
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so the old one is put back at once.
    umask(mask);
    // With a mask of 022 this gives 0644.
    chmod(out.c_str(), 0666 & ~mask);
    // Tells the destructor that there is nothing left to remove.
    path_.clear();
    return true;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Rounds to whole seconds before splitting, so the carry is right: 59.5 becomes 60 and prints
// "1:00", 3599.6 prints "1:00:00". The hours appear only from 3600 seconds on.
std::string clockText(double seconds) {
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

// Frames done, speed as a multiple of real time and time left, redrawn at most 10 times a second.
class ProgressBar {
 public:
  ProgressBar(std::int64_t frames, int fps) : frames_(frames), fps_(fps) {}
  void update(std::int64_t done, double elapsedSeconds) {
    const auto now = Clock::now();
    if (done < frames_ && now - shown_ < std::chrono::milliseconds(100)) return;
    shown_ = now;
    const double speed = elapsedSeconds > 0 ? done / static_cast<double>(fps_) / elapsedSeconds : 0;
    const double left = speed > 0 ? (frames_ - done) / static_cast<double>(fps_) / speed : 0;
    char text[96];
    std::snprintf(text, sizeof text, " %lld/%lld frames  %.1fx real time  %s left",
                  static_cast<long long>(done), static_cast<long long>(frames_), speed,
                  clockText(left).c_str());
    // The whole line stays within the terminal's width, one column spare: a line that fills
    // the width makes the terminal wrap, and every redraw would leave a new line behind.
    const int columns = terminalColumns();
    std::string line(text);
    const int barRoom = columns - 1 - static_cast<int>(line.size()) - 2;
    const int barWidth = std::min(kWidth, barRoom);
    if (barWidth >= 5) {
      const int filled = static_cast<int>(done * barWidth / std::max<std::int64_t>(frames_, 1));
      line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
             std::string(static_cast<std::size_t>(barWidth - filled), ' ') + "]" + line;
    } else {
      line.erase(0, 1);
    }
    if (static_cast<int>(line.size()) > columns - 1) line.resize(static_cast<std::size_t>(std::max(columns - 1, 0)));
    // \033[K clears what a longer earlier line left on the right.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }
  void finish() {
    if (drawn_) std::fputc('\n', stderr);
  }

 private:
  // Columns of the terminal on standard error; 80 when it does not say.
  static int terminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
  }
  static constexpr int kWidth = 30;
  std::int64_t frames_;
  int fps_;
  Clock::time_point shown_{};
  bool drawn_ = false;
};

// Time spent in each stage, for --timings.
struct StageTimes {
  Clock::duration analysis{}, drawing{}, readBack{};
  Clock::duration encoding{};  // on the encoding thread, beside the others
  Clock::duration waiting{};   // the drawing thread waiting for the encoder
};

// The lower bound of 1 avoids a division by zero when there are no frames.
double msPerFrame(Clock::duration total, std::int64_t frames) {
  return std::chrono::duration<double, std::milli>(total).count() /
         static_cast<double>(std::max<std::int64_t>(frames, 1));
}

int renderVideo(const app::RenderOptions& options) {
  const video::Container container = *video::containerFor(options.output);
  std::error_code ignored;
  if (!options.overwrite && std::filesystem::symlink_status(options.output, ignored).type() !=
                                std::filesystem::file_type::not_found) {
    return fail("'" + options.output.string() + "' exists; --overwrite replaces it");
  }

  // The engine opens the file with its own rules, on its silent device and manual clock.
  if (const int code = analysis::startOfflineEngine(); code != audio::kOk) {
    return fail(std::string("cannot start the silent device: ") + audio::errorText(code));
  }
  const audio::Handle stream =
      audio::streamCreateFile(options.input, 0, 0, audio::kStreamDefault);
  audio::ChannelInfo info;
  if (stream == 0 || !audio::channelGetInfo(stream, &info)) {
    return fail("cannot play '" + options.input.string() + "': " +
                audio::errorText(audio::errorGetCode()));
  }
  const std::uint64_t lengthBytes = audio::channelGetLength(stream, audio::kPosByte);
  const std::uint64_t lengthFrames =
      lengthBytes == audio::kInvalidBytes ? 0 : lengthBytes / (info.channels * 2u);
  if (lengthFrames == 0) {
    return fail("'" + options.input.string() + "' holds no audio (its length is 0)");
  }
  int decodeCode = audio::kOk;
  std::unique_ptr<video::TrackAudio> trackAudio = video::TrackAudio::open(options.input, &decodeCode);
  if (!trackAudio) {
    return fail("cannot play '" + options.input.string() + "': " + audio::errorText(decodeCode));
  }

  // From here on an interrupt ends the run through the frame loop, which removes the file.
  watchInterrupts();
  std::string error;
  TempFile temp;
  if (!temp.create(options.output, &error)) return fail(error);

  std::unique_ptr<video::OffscreenGl> gl =
      video::OffscreenGl::create(options.widthPx, options.heightPx, options.antialias, &error);
  if (!gl) return fail("cannot draw offscreen: " + error);
  const video::FrameShape shape = video::frameShapeFor(options.widthPx, options.heightPx);
  render::applyPixelProjection(options.widthPx, options.heightPx, shape.frameWidth,
                               shape.frameHeight);

  video::WriterSettings settings;
  settings.container = container;
  settings.widthPx = options.widthPx;
  settings.heightPx = options.heightPx;
  settings.fps = options.fps;
  settings.quality = options.quality;
  settings.audioRateHz = trackAudio->rateHz();
  settings.audioChannels = trackAudio->channels();
  const video::TrackFacts facts = video::readTrackFacts(options.input);
  settings.audioBits = facts.bitsPerSample;
  settings.tags = facts.tags;
  std::unique_ptr<video::VideoWriter> writer =
      video::VideoWriter::open(temp.path(), settings, &error);
  if (!writer) return fail("cannot write '" + options.output.string() + "': " + error);

  // Playback starts now on the manual clock; every later time is counted from here.
  if (!audio::channelPlay(stream, false)) {
    return fail("cannot play '" + options.input.string() + "': " +
                audio::errorText(audio::errorGetCode()));
  }
  const std::chrono::nanoseconds playStart = audio::manualClockNow();
  auto advanceTo = [playStart](std::chrono::nanoseconds time) {
    const std::chrono::nanoseconds step = time - (audio::manualClockNow() - playStart);
    if (step.count() > 0) audio::advanceClock(step);
  };

  const video::FrameClock frameClock(options.fps, analysis::kOfflinePassPeriod);
  std::int64_t passesDone = 0;
  beat::EngineAnalysisSource source(stream);
  // A pass's pause is where its time passes: the clock moves on to the pass's own moment.
  render::VisualSession session(
      source, [&](std::chrono::nanoseconds) { advanceTo(frameClock.passTime(passesDone)); });

  render::GlFigureSink glSink;
  // Lines one pixel wide are the live window's own; any other width is drawn as geometry.
  const float linePx = video::linePixelsFor(shape, options.lineWidthPx);
  render::WideLineSink wideSink(glSink, linePx / shape.pixelsPerUnit);
  render::FigureSink& sink = linePx == 1.0f ? static_cast<render::FigureSink&>(glSink) : wideSink;
  render::LoudnessMeter meter;
  float loudnessLevel = 0.0f;  // measured after each frame, shown by the next
  // Three buffers: one being drawn into, one being encoded, one waiting between them.
  video::EncodeThread encoder(*writer, *trackAudio,
                              static_cast<std::size_t>(options.widthPx) * options.heightPx * 4, 3);

  const std::int64_t frames = frameClock.framesFor(lengthFrames, info.rateHz);
  const bool showProgress = isatty(STDERR_FILENO) != 0;
  ProgressBar bar(frames, options.fps);
  StageTimes stages;
  const auto started = Clock::now();
  for (std::int64_t k = 0; k < frames; ++k) {
    if (interruptSignal.load() != 0) break;
    auto mark = Clock::now();
    for (const std::int64_t due = frameClock.passesBy(k); passesDone < due;) {
      ++passesDone;
      session.analysis.runPass();
    }
    advanceTo(frameClock.frameTime(k));
    auto now = Clock::now();
    stages.analysis += now - mark;
    mark = now;

    gl->beginFrame();
    session.composeFrame(sink, {static_cast<int>(frameClock.frameMs(k)), loudnessLevel},
                         shape.frameWidth, shape.frameHeight);
    loudnessLevel = render::measureLoudness(meter, &audio::channelGetLevelEx, stream);
    now = Clock::now();
    stages.drawing += now - mark;
    mark = now;
    std::uint8_t* rgba = encoder.freeBuffer();
    if (rgba == nullptr) break;  // the encoder failed; finish() says why
    mark = Clock::now();
    gl->readFrame(rgba);
    stages.readBack += Clock::now() - mark;

    // The audio up to the next frame's moment goes in with this frame.
    encoder.submit(rgba, static_cast<std::uint64_t>(
                             ((k + 1) * static_cast<std::int64_t>(trackAudio->rateHz()) +
                              options.fps - 1) / options.fps));
    if (showProgress) {
      bar.update(k + 1, std::chrono::duration<double>(Clock::now() - started).count());
    }
  }
  if (showProgress) bar.finish();
  if (interruptSignal.load() != 0) {
    std::fprintf(stderr, "ringbeat-render: interrupted; '%s' not written\n",
                 options.output.string().c_str());
    return 128 + interruptSignal.load();
  }
  if (!encoder.finish(&error) || !temp.moveTo(options.output, options.overwrite, &error)) {
    return fail("cannot write '" + options.output.string() + "': " + error);
  }
  stages.encoding = encoder.encodingTime();
  stages.waiting = encoder.waitingTime();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const double videoSeconds = static_cast<double>(frames) / options.fps;
  std::fprintf(stderr,
               "ringbeat-render: wrote '%s': %lld frames, %dx%d at %d fps, %s, %s of video in "
               "%.1f s (%.1fx real time)\n",
               options.output.string().c_str(), static_cast<long long>(frames), options.widthPx,
               options.heightPx, options.fps, video::codecNames(container), clockText(videoSeconds).c_str(), seconds,
               seconds > 0 ? videoSeconds / seconds : 0.0);
  if (options.timings) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr,
                 "ringbeat-render: ms per frame: analysis %.3f, drawing %.3f, read-back %.3f, "
                 "encoding %.3f (its own thread; waited for it %.3f); peak memory %ld KiB; "
                 "renderer %s\n",
                 msPerFrame(stages.analysis, frames), msPerFrame(stages.drawing, frames),
                 msPerFrame(stages.readBack, frames), msPerFrame(stages.encoding, frames),
                 msPerFrame(stages.waiting, frames),
                 usage.ru_maxrss, gl->renderer().c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  app::RenderOptions options;
  std::string message;
  switch (app::parseRenderOptions(argc, argv, &options, &message)) {
    case app::ParseResult::kHelp:
      std::fputs(app::kRenderHelp, stdout);
      return 0;
    case app::ParseResult::kUsageError:
      std::fprintf(stderr, "ringbeat-render: %s\nTry 'ringbeat-render --help'.\n",
                   message.c_str());
      return 2;
    case app::ParseResult::kRender:
      break;
  }
  // The stream's users are locals of renderVideo and are gone by the time the engine is freed.
  const int code = renderVideo(options);
  audio::free();
  return code;
}
