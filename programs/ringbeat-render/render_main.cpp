// ringbeat-render: the visualisation of a whole track, drawn offscreen frame by frame and
// written with the track's audio to a video file, as fast as the machine allows.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>

#include "programs/ringbeat-render/batch_render.h"
#include "cli/output_file.h"
#include "cli/progress_bar.h"
#include "programs/ringbeat-render/render_options.h"
#include "audio/engine.h"
#include "audio/ffmpeg_setup.h"
#include "audio/track_file.h"
#include "cli/machine_share.h"
#include "look/config_path.h"
#include "look/settings.h"
#include "look/settings_file.h"
#include "look/themes.h"
#include "lyrics/timed_text_file.h"
#include "video/background_image.h"
#include "video/cover_image.h"
#include "video/track_loudness.h"
#include "render/frame_composition.h"
#include "video/frame_clock.h"
#include "video/frame_overlay.h"
#include "lyrics/lyric_schedule.h"
#include "video/lyrics_text.h"
#include "video/progress_strip.h"
#include "video/frame_shape.h"
#include "video/render_sizing.h"
#include "video/title_text.h"
#include "video/track_audio.h"
#include "video/track_renderer.h"
#include "library/track_tags.h"
#include "video/video_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> interruptSignal{0};

extern "C" void onInterrupt(int signal) { interruptSignal.store(signal); }

// The first interrupt is noted and ends the run cleanly (no OUT); the handler is then reset
// (SA_RESETHAND), so a second one ends the program at once.
void watchInterrupts() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int fail(const std::string& message) {
  std::fprintf(stderr, "ringbeat-render: %s\n", message.c_str());
  return 1;
}

int interrupted(const render_tool::RenderOptions& options) {
  std::fprintf(stderr, "ringbeat-render: interrupted; '%s' not written\n",
               options.output.string().c_str());
  return 128 + interruptSignal.load();
}

double msPerFrame(std::chrono::nanoseconds total, std::int64_t frames) {
  return std::chrono::duration<double, std::milli>(total).count() /
         static_cast<double>(std::max<std::int64_t>(frames, 1));
}

// "name wall (cpu)" in ms per frame.
std::string stageText(const char* name, const video::StageTime& stage, std::int64_t frames) {
  char text[128];
  std::snprintf(text, sizeof text, "%s %.3f (%.3f)", name, msPerFrame(stage.wall, frames),
                msPerFrame(stage.cpu, frames));
  return text;
}

void printTimings(const video::StageTimes& stages, std::int64_t frames, int drawingThreads,
                  const std::string& renderer, const std::string& encoder) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto cpuOf = [](const timeval& time) {
    return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
  };
  const std::chrono::nanoseconds process = cpuOf(usage.ru_utime) + cpuOf(usage.ru_stime);
  const video::PipelineTimes& p = stages.pipeline;
  const video::DrawingTimes& d = p.drawing;
  std::chrono::nanoseconds ours = stages.analysis.cpu + stages.composition.cpu +
                                  stages.waiting.cpu + d.rasterising.cpu + d.readBack.cpu +
                                  d.conversion.cpu + p.encoding.cpu;
  std::string drawing = stageText("drawing", d.rasterising, frames);
  if (d.readBack.wall.count() > 0 || d.conversion.wall.count() > 0) {
    drawing += ", " + stageText("read-back", d.readBack, frames) + ", " +
               stageText("colour conversion", d.conversion, frames);
  }
  std::fprintf(stderr,
               "ringbeat-render: ms per frame, wall (CPU of the stage's own thread): %s, %s, %s; "
               "on %d drawing threads: %s; %s (its own thread, the video encoder's threads not "
               "counted); the whole process: CPU %.3f, of which %.3f on other threads (the video "
               "encoder's, the GL driver's); peak memory %ld KiB; drawn by %s; %s\n",
               stageText("analysis", stages.analysis, frames).c_str(),
               stageText("figure composition", stages.composition, frames).c_str(),
               stageText("waiting for a free frame", stages.waiting, frames).c_str(),
               drawingThreads, drawing.c_str(), stageText("encoding", p.encoding, frames).c_str(),
               msPerFrame(process, frames), msPerFrame(process - ours, frames), usage.ru_maxrss,
               renderer.c_str(), encoder.c_str());
}

// The settings file under the command line: what the options leave open, the file gives.
// false when the file has a mistake (each printed on stderr): a batch must not render a look
// nobody asked for.
bool applySettings(render_tool::RenderOptions* options, render::Look* look) {
  look::SettingsRead read = look::loadSettings(
      options->configFile, options->noConfig,
      look::defaultSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
  for (const std::string& problem : read.problems) {
    std::fprintf(stderr, "ringbeat-render: %s\n", problem.c_str());
  }
  if (!read.problems.empty()) return false;
  look::Settings& settings = read.settings;
  if (!options->theme.empty()) settings.theme = options->theme;
  options->look.applyTo(settings);
  if (!options->lineWidthGiven && settings.lineWidthPx) options->lineWidthPx = *settings.lineWidthPx;
  if (options->background.empty() && !options->transparent && settings.background) {
    options->transparent = *settings.background == look::kTransparentBackground;
    if (!options->transparent) options->background = *settings.background;
    options->backgroundKey = settings.backgroundKey;
    // Decoded here, as a mistake of the file: a batch refuses it before its first track.
    video::OverlayImage image;
    std::string error;
    if (!options->transparent &&
        !video::loadBackground(options->background, options->widthPx, options->heightPx, &image,
                               &error)) {
      std::fprintf(stderr, "ringbeat-render: %s: cannot use '%s': %s\n",
                   settings.backgroundKey.c_str(), options->background.string().c_str(),
                   error.c_str());
      return false;
    }
  }
  if (!options->coverGiven && settings.cover) {
    options->coverEmbedded = *settings.cover == look::kEmbeddedCover;
    if (!options->coverEmbedded && *settings.cover != look::kNoCover) options->cover = *settings.cover;
    options->coverKey = settings.coverKey;
    // Like the background, a file's image that cannot be used is refused before any track.
    video::OverlayImage image;
    std::string error;
    if (!options->cover.empty() && !video::loadBackground(options->cover, 2, 2, &image, &error)) {
      std::fprintf(stderr, "ringbeat-render: %s: cannot use '%s': %s\n", settings.coverKey.c_str(),
                   options->cover.string().c_str(), error.c_str());
      return false;
    }
  }
  if (!options->progress) options->progress = settings.progress.value_or(look::Progress::kNone);
  options->scaleChosen = settings.span.has_value();
  *look = look::lookFor(settings);
  if (options->transparent) look->background = {0.0f, 0.0f, 0.0f, 0.0f};
  return true;
}

// The settings under the command line, checked before anything is opened, for one render or
// every track of a batch alike: 0, or the exit status of a refusal (its reasons on stderr).
int refusedSettings(render_tool::RenderOptions* options, render::Look* look) {
  if (!applySettings(options, look)) {
    std::fprintf(stderr, "ringbeat-render: the settings file has mistakes; nothing rendered\n");
    return 2;
  }
  // The file's background may ask for transparency too.
  if (const std::string problem = render_tool::transparencyProblem(*options); !problem.empty()) {
    std::fprintf(stderr, "ringbeat-render: %s\n", problem.c_str());
    return 2;
  }
  if ((!options->cover.empty() || options->coverEmbedded) && options->transparent) {
    std::fprintf(stderr, "ringbeat-render: %s needs an opaque background, not a transparent one\n",
                 options->coverKey.empty() ? "--cover" : options->coverKey.c_str());
    return 2;
  }
  return 0;
}

// The track as the render uses it: the engine's stream (the analysis hears it), its length,
// the audio for the file and what the file carries over.
struct OpenTrack {
  audio::Handle stream = 0;
  audio::ChannelInfo info;
  std::uint64_t lengthFrames = 0;
  std::unique_ptr<video::TrackAudio> audio;
  library::TrackTags facts;
};

// Starts the engine on its silent device and opens the track with its rules. false with
// *error set as the user is told.
bool openTrack(audio::Engine& engine, const render_tool::RenderOptions& options, OpenTrack* track,
               std::string* error) {
  const std::string cannotPlay = "cannot play '" + options.input.string() + "': ";
  if (!engine.init(audio::kSilentDevice, 44100, 0)) {
    return *error = std::string("cannot start the silent device: ") +
                    audio::errorText(engine.errorGetCode()),
           false;
  }
  // Opened and measured once: the engine's stream and the file's audio each decode it on an
  // input of their own.
  std::unique_ptr<audio::TrackFile> opened;
  if (const int code = audio::TrackFile::open(options.input, &opened); code != audio::kOk) {
    return *error = cannotPlay + audio::errorText(code), false;
  }
  const std::shared_ptr<const audio::TrackFile> file = std::move(opened);
  track->stream = engine.streamCreateTrack(file);
  if (track->stream == 0 || !engine.channelGetInfo(track->stream, &track->info)) {
    return *error = cannotPlay + audio::errorText(engine.errorGetCode()), false;
  }
  track->lengthFrames = track->info.lengthFrames;
  if (track->lengthFrames == 0) {
    return *error = "'" + options.input.string() + "' holds no audio (its length is 0)", false;
  }
  int decodeCode = audio::kOk;
  track->audio = video::TrackAudio::open(*file, &decodeCode);
  if (!track->audio) return *error = cannotPlay + audio::errorText(decodeCode), false;
  track->facts = library::readTrackTags(options.input, options.coverEmbedded);
  return true;
}

// The lyrics as the file's subtitles: in the clip's own time, cut to it; the last .lrc line
// lasts to the clip's end.
std::vector<video::SubtitleCue> subtitlesFor(const lyrics::TimedText& lyrics,
                                             std::int64_t clipStartMs, std::int64_t clipEndMs) {
  std::vector<video::SubtitleCue> cues;
  for (const lyrics::TimedLine& line : lyrics.lines) {
    const std::int64_t start = std::max(line.startMs, clipStartMs);
    const std::int64_t end = std::min(line.endMs, clipEndMs);
    if (start >= end) continue;
    cues.push_back({start - clipStartMs, end - clipStartMs, line.text});
  }
  return cues;
}

video::WriterSettings writerSettingsFor(const render_tool::RenderOptions& options,
                                        const cli::MachineShare& share,
                                        video::Container container, const OpenTrack& track) {
  video::WriterSettings settings;
  settings.container = container;
  settings.widthPx = options.widthPx;
  settings.heightPx = options.heightPx;
  settings.fps = options.fps;
  settings.quality = options.quality;
  settings.preset = options.preset;
  settings.audioRateHz = track.audio->rateHz();
  settings.audioChannels = track.audio->channels();
  settings.audioBits = track.facts.bitsPerSample;
  settings.tags = track.facts.tags;
  settings.format = video::frameFormatFor(container, options.transparent);
  settings.encoderThreads = options.encoderThreads > 0 ? options.encoderThreads
                                                       : video::encoderThreadsFor(share.cpus);
  return settings;
}

// The title's lines, from the options or the tags (a warning when asked for and missing).
video::TitleLines titleLinesFor(const render_tool::RenderOptions& options,
                                const library::TrackTags& facts) {
  video::TitleLines lines{options.title, options.artist};
  if (options.titleFromTags) {
    std::tie(lines.title, lines.artist) = library::titleAndArtistTags(facts);
    if (lines.title.empty() && lines.artist.empty()) {
      std::fprintf(stderr, "ringbeat-render: warning: '%s' has no title or artist tag: no title drawn\n",
                   options.input.string().c_str());
    }
  }
  return lines;
}

// A portrait or square frame at the figures' own size (or the theme's) may leave the title no
// room clear of them: the figures are then drawn smaller until it has (said, so that --scale
// gives the same). A span the file or --scale chose stands.
render::Look lookWithRoomForTitle(const render_tool::RenderOptions& options, render::Look look,
                                  const video::TitleLines& lines, int bottomReservePx) {
  if (options.scaleChosen || (lines.title.empty() && lines.artist.empty()) ||
      options.widthPx > options.heightPx) {
    return look;
  }
  const double fromSpan = look.span != 0.0f
                              ? static_cast<double>(look.span)
                              : 2 * render::kUsualReachUnits / video::kShortSideUnits;
  const double span =
      video::spanForTitle(lines, options.widthPx, options.heightPx, fromSpan, bottomReservePx);
  if (span < fromSpan) {
    look.span = static_cast<float>(span);
    std::fprintf(stderr, "ringbeat-render: the figures drawn at --scale %.2f to leave the title room\n",
                 span);
  }
  return look;
}

// The background and the title, made before the drawing starts and read by every drawing
// thread. false with *error set as the user is told.
bool makeOverlay(const render_tool::RenderOptions& options, const render::Look& look,
                 const library::TrackTags& facts, const video::TitleLines& lines,
                 int bottomReservePx, video::FrameOverlay* overlay, std::string* error) {
  if (!options.background.empty() &&
      !video::loadBackground(options.background, options.widthPx, options.heightPx,
                             &overlay->background, error)) {
    return *error = "cannot use the background: " + *error, false;
  }
  const video::FrameShape frame = video::frameShapeFor(options.widthPx, options.heightPx);
  const double coverRadiusPx = video::kCoverRadiusUnits * frame.pixelsPerUnit *
                               render::figureScale(look, frame.frameWidth, frame.frameHeight);
  if (!options.cover.empty() &&
      !video::placeCover(options.cover, options.widthPx, options.heightPx, coverRadiusPx,
                         look.background, &overlay->background, error)) {
    return *error = "cannot use the cover '" + options.cover.string() + "': " + *error, false;
  }
  // A track without a picture, or with one of a kind not drawn, still renders: said, not failed.
  if (options.coverEmbedded) {
    const std::string file = options.input.string();
    std::string why;
    if (facts.coverArt.empty()) {
      std::fprintf(stderr, "ringbeat-render: warning: '%s' has no embedded picture: no cover drawn\n",
                   file.c_str());
    } else if (!video::placeCover(facts.coverArt, options.widthPx, options.heightPx, coverRadiusPx,
                                  look.background, &overlay->background, &why)) {
      std::fprintf(stderr,
                   "ringbeat-render: warning: the picture embedded in '%s' (%s) cannot be drawn: %s; "
                   "no cover drawn\n",
                   file.c_str(), facts.coverArtMimeType.c_str(), why.c_str());
    } else {
      std::fprintf(stderr, "ringbeat-render: the cover: the picture embedded in '%s' (%s, %zu bytes)\n",
                   file.c_str(), facts.coverArtMimeType.c_str(), facts.coverArt.size());
    }
  }
  const video::FrameShape shape = video::frameShapeFor(options.widthPx, options.heightPx);
  if ((!lines.title.empty() || !lines.artist.empty()) &&
      !video::layOutTitle(lines, options.widthPx, options.heightPx,
                          video::figureReachPx(shape, look), look.title, look.titleOutline,
                          &overlay->title, error, nullptr, bottomReservePx)) {
    return *error = "cannot draw the title: " + *error, false;
  }
  return true;
}

video::TrackRenderSettings frameSettingsFor(const render_tool::RenderOptions& options,
                                            const cli::MachineShare& share,
                                            const render::Look& look,
                                            const video::FrameOverlay& overlay,
                                            video::FrameFormat format) {
  video::TrackRenderSettings frames;
  frames.overlay = &overlay;
  frames.look = look;
  frames.format = format;
  frames.widthPx = options.widthPx;
  frames.heightPx = options.heightPx;
  frames.fps = options.fps;
  frames.samples = options.antialias;
  frames.lineWidthAt720pPx = options.lineWidthPx;
  frames.drawingThreads =
      options.jobs > 0 ? options.jobs
                       : video::drawingThreadsFor(options.widthPx, options.heightPx,
                                                  options.antialias, share.cpus);
  return frames;
}

// Every frame, with the progress bar on a terminal; an interrupt stops it.
video::TrackRenderer::End runFrames(video::TrackRenderer& renderer, int fps, std::string* error) {
  const std::int64_t frameCount = renderer.frames();
  const bool showProgress = isatty(STDERR_FILENO) != 0;
  cli::ProgressBar bar(static_cast<double>(frameCount) / fps, 30);
  const video::TrackRenderer::End end = renderer.run(
      [&](std::int64_t done) {
        if (showProgress) {
          bar.update(static_cast<double>(done) / static_cast<double>(frameCount),
                     std::to_string(done) + "/" + std::to_string(frameCount) + " frames");
        }
        return interruptSignal.load() == 0;
      },
      error);
  if (showProgress) bar.finish();
  return end;
}

void printSummary(const render_tool::RenderOptions& options, video::Container container,
                  std::int64_t frameCount, double seconds) {
  const double videoSeconds = static_cast<double>(frameCount) / options.fps;
  std::fprintf(stderr,
               "ringbeat-render: wrote '%s': %lld frames, %dx%d at %d fps, %s, %s of video in "
               "%.1f s (%.1fx real time)\n",
               options.output.string().c_str(), static_cast<long long>(frameCount),
               options.widthPx, options.heightPx, options.fps, video::codecNames(container),
               cli::clockText(videoSeconds).c_str(), seconds,
               seconds > 0 ? videoSeconds / seconds : 0.0);
}

// The clip's frames of the track's, in the frame clock's count.
struct ClipFrames {
  std::int64_t trackMs = 0;
  std::int64_t trackFrames = 0;
  std::int64_t first = 0;
  std::int64_t end = 0;  // past the last
};

// A clip starts within the track; its times are those of its frames. false, said on stderr,
// when --start is at or past the track's end.
bool clipOf(const render_tool::RenderOptions& options, const OpenTrack& track,
            const video::FrameClock& clock, ClipFrames* clip) {
  clip->trackMs = static_cast<std::int64_t>(track.lengthFrames * 1000 /
                                            static_cast<std::uint64_t>(track.info.rateHz));
  clip->trackFrames = clock.framesFor(track.lengthFrames, track.info.rateHz);
  clip->first = clock.frameAtOrAfterMs(options.startMs);
  if (clip->first >= clip->trackFrames) {
    std::fprintf(stderr, "ringbeat-render: --start %s is at or past the end of '%s' (%s)\n",
                 cli::clockText(options.startMs / 1000.0).c_str(), options.input.string().c_str(),
                 cli::clockText(clip->trackMs / 1000.0).c_str());
    return false;
  }
  clip->end = options.durationMs < 0
                  ? clip->trackFrames
                  : std::min(clip->trackFrames,
                             clock.frameAtOrAfterMs(options.startMs + options.durationMs));
  return true;
}

// What is drawn over the figures: the title (in a look that leaves it room), the progress
// strip and the lyrics, each clear of the others.
struct Decorations {
  render::Look look;
  video::FrameOverlay overlay;
  std::unique_ptr<video::ProgressTrack> progress;
  std::unique_ptr<video::LyricTrack> lyrics;
};

bool decorate(const render_tool::RenderOptions& options, const render::Look& chosenLook,
              const OpenTrack& track, const lyrics::TimedText& lyrics, std::int64_t trackMs,
              Decorations* out, std::string* error) {
  // The progress strip's rows and the margin under them: the title and the lyrics keep out.
  const look::Progress parts = options.progress.value_or(look::Progress::kNone);
  const video::ProgressParts strip{parts == look::Progress::kLine || parts == look::Progress::kBoth,
                                   parts == look::Progress::kTime || parts == look::Progress::kBoth};
  const int bottomReservePx =
      parts == look::Progress::kNone
          ? 0
          : options.heightPx - video::progressBoxFor(options.widthPx, options.heightPx, 0, strip).yPx;
  const video::TitleLines lines = titleLinesFor(options, track.facts);
  out->look = lookWithRoomForTitle(options, chosenLook, lines, bottomReservePx);
  const render::Look& look = out->look;
  const video::FrameShape shape = video::frameShapeFor(options.widthPx, options.heightPx);
  if (parts != look::Progress::kNone) {
    out->progress = std::make_unique<video::ProgressTrack>(
        options.widthPx, options.heightPx, video::figureReachPx(shape, look), strip, look.title,
        look.titleOutline, trackMs, options.fps);
  }
  if (!makeOverlay(options, look, track.facts, lines, bottomReservePx, &out->overlay, error)) {
    return false;
  }
  if (!lyrics.lines.empty()) {
    const video::OverlayImage& title = out->overlay.title;
    // The figures' reach as this look scales them: the lines keep out of it where there is room.
    const float reachPx = video::kFigureReachUnits * shape.pixelsPerUnit *
                          render::figureScale(look, shape.frameWidth, shape.frameHeight);
    out->lyrics = std::make_unique<video::LyricTrack>(
        lyrics::LyricSchedule(lyrics.lines, options.fps), options.widthPx, options.heightPx,
        reachPx, video::PixelBox{title.xPx, title.yPx, title.widthPx, title.heightPx},
        bottomReservePx);
  }
  return true;
}

// The frames drawn and written, then the file given its name; the run's exit code.
int writeFrames(video::TrackRenderer& renderer, cli::OutputFile& file,
                const render_tool::RenderOptions& options, video::Container container,
                const video::WriterSettings& settings, int drawingThreads) {
  std::string error;
  const auto started = Clock::now();
  const video::TrackRenderer::End end = runFrames(renderer, options.fps, &error);
  // An interrupt during the last frames, the encoders' flush or the trailer counts too.
  if (end == video::TrackRenderer::End::kStopped || interruptSignal.load() != 0) {
    return interrupted(options);
  }
  if (end == video::TrackRenderer::End::kFailed) {
    return fail("cannot write '" + options.output.string() + "': " + error);
  }
  // An interrupt while the file goes to disk still leaves no file: the name comes last.
  if (!file.publish(options.output, options.overwrite, &error,
                    [] { return interruptSignal.load() == 0; })) {
    if (interruptSignal.load() != 0) return interrupted(options);
    return fail("cannot write '" + options.output.string() + "': " + error);
  }
  printSummary(options, container, renderer.frames(),
               std::chrono::duration<double>(Clock::now() - started).count());
  if (options.timings) {
    printTimings(renderer.times(), renderer.frames(), drawingThreads, renderer.renderer(),
                 video::encoderSettingsText(settings));
  }
  return 0;
}

int renderVideo(audio::Engine& engine, const render_tool::RenderOptions& options,
                const render::Look& chosenLook, const lyrics::TimedText& lyrics) {
  const video::Container container = *video::containerFor(options.output);
  std::string error;
  if (!cli::checkOutputPath(options.output, options.overwrite, &error)) return fail(error);
  OpenTrack track;
  if (!openTrack(engine, options, &track, &error)) return fail(error);
  const video::FrameClock clock(options.fps, std::chrono::nanoseconds(1));
  ClipFrames clip;
  if (!clipOf(options, track, clock, &clip)) return 2;

  // From here on an interrupt ends the run through the frame loop, which removes the file.
  watchInterrupts();
  cli::OutputFile file;
  if (!file.create(options.output, &error)) return fail(error);
  const cli::MachineShare share = cli::machineShare();
  video::WriterSettings settings = writerSettingsFor(options, share, container, track);
  settings.subtitles =
      subtitlesFor(lyrics, clock.frameMs(clip.first),
                   clip.end >= clip.trackFrames ? clip.trackMs : clock.frameMs(clip.end));
  std::unique_ptr<video::VideoWriter> writer =
      video::VideoWriter::open(file.writePath(), settings, &error);
  if (!writer) return fail("cannot write '" + options.output.string() + "': " + error);
  Decorations decorations;
  if (!decorate(options, chosenLook, track, lyrics, clip.trackMs, &decorations, &error)) {
    return fail(error);
  }
  const render::Look& look = decorations.look;

  video::TrackRenderSettings frames =
      frameSettingsFor(options, share, look, decorations.overlay, settings.format);
  // Measured before the first frame: a second decoding pass over the track.
  if (look.autoGain) {
    frames.figureGain = video::gainForLoudness(video::measureTrackLoudness(options.input));
  }
  frames.lyrics = decorations.lyrics.get();
  frames.progressStrip = decorations.progress.get();
  frames.clipStartMs = options.startMs;
  frames.clipDurationMs = options.durationMs;
  std::unique_ptr<video::TrackRenderer> renderer =
      video::TrackRenderer::start(engine, track.stream, track.lengthFrames, track.info.rateHz,
                                  frames, *writer, *track.audio, &error);
  if (!renderer) {
    return fail(error.starts_with("cannot draw offscreen")
                    ? error
                    : "cannot play '" + options.input.string() + "': " + error);
  }
  return writeFrames(*renderer, file, options, container, settings, frames.drawingThreads);
}

// The exit code of a command line that asks for help or has a mistake, after its output.
int answerWithoutRendering(render_tool::ParseResult parsed, const std::string& message) {
  if (parsed == render_tool::ParseResult::kHelp) {
    std::fputs(render_tool::renderHelp().c_str(), stdout);
    return 0;
  }
  if (parsed == render_tool::ParseResult::kThemes) {
    std::fputs(look::themeListing().c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr, "ringbeat-render: %s\nTry 'ringbeat-render --help'.\n", message.c_str());
  return 2;
}

// A batch: each track rendered by this program run again for it.
int renderBatch(int argc, char** argv) {
  render_tool::BatchOptions options;
  std::string message;
  const render_tool::ParseResult parsed = render_tool::parseBatchOptions(argc, argv, &options, &message);
  if (parsed != render_tool::ParseResult::kRender) return answerWithoutRendering(parsed, message);
  // Every track reads the same settings: a mistake in them is refused once, before the first.
  render_tool::RenderOptions track = options.track;
  render::Look look;
  if (const int refused = refusedSettings(&track, &look); refused != 0) return refused;
  std::error_code code;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", code);
  if (code) return fail("cannot find this program's own file: " + code.message());
  return render_tool::runBatch(options, self);
}

}  // namespace

int main(int argc, char** argv) {
  if (render_tool::isBatchCommandLine(argc, argv)) return renderBatch(argc, argv);
  render_tool::RenderOptions options;
  std::string message;
  const render_tool::ParseResult parsed = render_tool::parseRenderOptions(argc, argv, &options, &message);
  if (parsed != render_tool::ParseResult::kRender) return answerWithoutRendering(parsed, message);
  render::Look look;
  if (const int refused = refusedSettings(&options, &look); refused != 0) return refused;
  // Like the settings, a malformed lyrics file is refused before the first frame.
  lyrics::TimedText lyrics;
  if (!options.lyrics.empty()) {
    lyrics = lyrics::readTimedTextFile(options.lyrics);
    if (!lyrics.problem.empty()) {
      std::fprintf(stderr,
                   "ringbeat-render: %s\nringbeat-render: the lyrics file is malformed; nothing "
                   "rendered\n",
                   lyrics.problem.c_str());
      return 2;
    }
  }
  // Boxes instead of letters are worth a word before the render, not a surprise after it.
  for (const lyrics::TimedLine& line : lyrics.lines) {
    if (video::missingGlyphs(line.text) > 0) {
      std::fprintf(stderr,
                   "ringbeat-render: warning: no installed font has every character of the lyrics "
                   "line '%s' (at %s): they are drawn as boxes; a CJK text needs a font such as "
                   "fonts-noto-cjk\n",
                   line.text.c_str(), cli::clockText(line.startMs / 1000.0).c_str());
      break;
    }
  }
  // The cap that keeps a crafted input from making FFmpeg allocate gigabytes.
  audio::setUpFfmpeg();
  audio::Engine engine(audio::Clock::kManual);
  return renderVideo(engine, options, look, lyrics);
}
