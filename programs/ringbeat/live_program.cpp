#include "programs/ringbeat/live_program.h"

#include <GL/freeglut.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "analysis/analysis_worker.h"
#include "analysis/engine_analysis_source.h"
#include "desktop/program_icon.h"
#include "programs/ringbeat/ending_signals.h"
#include "programs/ringbeat/track_lyrics.h"
#include "render/loudness_meter.h"
#include "window/callbacks.h"
#include "window/window_identity.h"
#include "window/window_title.h"

namespace {

constexpr const char* kApplicationName = "ringbeat";
constexpr const char* kPlayingReason = "Playing and drawing a track";
constexpr const char* kListeningReason = "Drawing what the desktop plays";

// A player's key as the player's command (the desktop's controls map onto the same).
std::optional<player::PlayerCommand> playerCommandFor(window::WindowCommand command) {
  using window::WindowCommand;
  using Command = player::PlayerCommand;
  using Kind = Command::Kind;
  constexpr std::int64_t kMsUs = 1000;
  constexpr std::int64_t kStepUs = window::kSeekStepMs * kMsUs;
  constexpr std::int64_t kLongStepUs = window::kLongSeekStepMs * kMsUs;
  switch (command) {
    case WindowCommand::kPlayPause: return Command{Kind::kPlayPause};
    case WindowCommand::kSeekBack: return Command{Kind::kSeekBy, -kStepUs};
    case WindowCommand::kSeekForward: return Command{Kind::kSeekBy, kStepUs};
    case WindowCommand::kSeekBackLong: return Command{Kind::kSeekBy, -kLongStepUs};
    case WindowCommand::kSeekForwardLong: return Command{Kind::kSeekBy, kLongStepUs};
    case WindowCommand::kSeekToStart: return Command{Kind::kSeekTo, 0};
    case WindowCommand::kVolumeUp: return Command{Kind::kStepVolume, 0, 0, 1};
    case WindowCommand::kVolumeDown: return Command{Kind::kStepVolume, 0, 0, -1};
    case WindowCommand::kNextTrack: return Command{Kind::kNext};
    case WindowCommand::kPreviousTrack: return Command{Kind::kPrevious};
    case WindowCommand::kCycleLoop: return Command{Kind::kCycleLoop};
    case WindowCommand::kToggleShuffle: return Command{Kind::kToggleShuffle};
    default: return std::nullopt;  // the window's own
  }
}

player::LoopMode loopOf(const std::string& word) {
  if (word == "track") return player::LoopMode::kTrack;
  if (word == "playlist") return player::LoopMode::kPlaylist;
  return player::LoopMode::kNone;
}

}  // namespace

// The pulse circle's loudness: the level of the stream playing now (the capture, or the track
// the player started last).
class LiveProgram::StreamLevels final : public window::LevelSource {
 public:
  StreamLevels(audio::Engine& engine, audio::Handle stream) : engine_(engine), stream_(stream) {}
  void setStream(audio::Handle stream) { stream_ = stream; }
  void readLevels(float* levels, float lengthSeconds) override {
    engine_.channelGetLevelEx(stream_, levels, lengthSeconds, audio::kLevelRms);
  }

 private:
  audio::Engine& engine_;
  audio::Handle stream_;
};
static_assert(render::kMaxLevelChannels >= audio::kMaxChannels,
              "the meter holds every channel's level");

// The lyrics' time: the position heard in the player's stream now.
class LiveProgram::PlayerTime final : public window::TrackTimeSource {
 public:
  explicit PlayerTime(const player::PlaybackControl& player) : player_(player) {}
  std::int64_t positionMs() override {
    audio::Engine& engine = player_.engine();
    const audio::Handle stream = player_.stream();
    const double seconds =
        engine.channelBytes2Seconds(stream, engine.channelGetPosition(stream, audio::kPosByte));
    return seconds > 0 ? static_cast<std::int64_t>(seconds * 1000.0) : 0;
  }

 private:
  const player::PlaybackControl& player_;
};

LiveProgram::LiveProgram(audio::Engine& engine, const char* programName,
                         std::vector<render::Look> looks, int firstLook)
    : engine_(engine), programName_(programName), looks_(std::move(looks)),
      firstLook_(firstLook) {}

LiveProgram::~LiveProgram() = default;

int LiveProgram::play(std::vector<std::filesystem::path> tracks, const CommandLine& commandLine,
                      bool giveReasons) {
  player::PlaybackControl::Hooks hooks;
  hooks.pausedChanged = [this](bool paused) { pausedChanged(paused); };
  hooks.trackStarted = [this](audio::Handle stream) { trackStarted(stream); };
  lyricsFile_ = commandLine.lyrics;
  player_ = std::make_unique<player::PlaybackControl>(engine_, std::move(tracks), hooks, stdout,
                                                      giveReasons ? stderr : nullptr,
                                                      programName_);
  player_->setLoop(loopOf(commandLine.loop));
  // Shuffled before the first track, which is then a random one too.
  if (commandLine.shuffle) player_->setShuffle(true);
  return player_->start();
}

int LiveProgram::listen(const std::string& source) {
  // A capture runs from its start; it never ends, so only the user ends the run.
  capture_ = engine_.recordStart(source, audio::kRecordDefault);
  const int code = engine_.errorGetCode();
  std::printf("%d\n", code);
  std::fflush(stdout);
  return code;
}

void LiveProgram::pausedChanged(bool paused) {
  window::setWindowPaused(paused);
  if (paused) {
    screenSaver_.release();
  } else {
    screenSaver_.inhibit(kApplicationName, kPlayingReason);
  }
}

void LiveProgram::trackStarted(audio::Handle stream) {
  if (levels_) levels_->setStream(stream);  // from the window's making on
  // Each track its own lines, from its first frame.
  if (!playerTime_) playerTime_ = std::make_unique<PlayerTime>(*player_);
  const player::PlaybackControl::State state = player_->state();
  window::setWindowLyrics(
      lyricsForTrack(state.file, state.trackIndex, lyricsFile_, kApplicationName),
      playerTime_.get());
}

// The track's analysis on its worker, and what the window draws and reads.
void LiveProgram::startAnalysis() {
  if (listening()) {
    source_ = std::make_unique<analysis::EngineAnalysisSource>(engine_, capture_);
  } else {
    source_ = std::make_unique<player::CurrentTrackSource>(*player_);
  }
  // --listen rests (fewer frames and passes) while nothing is heard; a file keeps its pace.
  analysis::AnalysisSession::Sleeper sleeper = analysis::sleepRealTime;
  if (listening()) {
    restingSleeper_ = std::make_unique<analysis::RestingSleeper>();
    sleeper = [resting = restingSleeper_.get()](auto pause) { resting->sleep(pause); };
  }
  session_ = std::make_unique<analysis::VisualSession>(*source_, sleeper);
  levels_ = std::make_unique<StreamLevels>(engine_, listening() ? capture_ : player_->stream());
  window::setWindowSession(*session_, levels_.get());
  if (restingSleeper_) window::setWindowRest(*restingSleeper_);
  window::setWindowLooks(looks_.data(), static_cast<int>(looks_.size()), firstLook_);
  if (!listening()) {
    player_->attachAnalysis(session_->analysis);
    window::setPlayerCommandHandler(runPlayerCommand);
    window::setTrackEndHandler(playOnAtTrackEnd);
  }
  analysis::startAnalysisWorker(session_->analysis);
}

void LiveProgram::openWindow(CommandLine& commandLine) {
  int windowArgc = static_cast<int>(commandLine.windowArgs.size()) - 1;
  glutInit(&windowArgc, commandLine.windowArgs.data());
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowPosition(200, 200);
  glutInitWindowSize(window::kInitialWindowWidth, window::kInitialWindowHeight);
  glutCreateWindow("");
  // The title stays empty (as the design has it); the desktop knows the window by its class.
  window::nameWindowForDesktop(desktop::programIconArgb());
  glutDisplayFunc(window::renderFrame);
  glutReshapeFunc(window::reshapeWindow);
  glutKeyboardFunc(window::keyPressed);
  glutSpecialFunc(window::specialKeyPressed);
  glutMouseFunc(window::mouseButtonChanged);
  // The frames see the end of the track only while the window is shown; this also sees it
  // while the window is minimised.
  glutTimerFunc(window::kExitWatchPeriodMs, window::watchExitRequest, 0);
  watchEndingSignals();
}

// The desktop learns the track from the player controls; the title stays empty. --listen's
// window is ours: it shows what the desktop plays.
void LiveProgram::startDesktop() {
  if (!listening()) {
    controls_ = player::DesktopControls::start(*player_, {glutLeaveMainLoop, glutPopWindow});
    if (controls_) publishTick(0);
  } else {
    title_ = player::ListenTitle::start();
    if (title_) glutTimerFunc(player::kTitlePollMs, pollTitle, 0);
  }
}

void LiveProgram::run(CommandLine& commandLine) {
  running_ = this;
  catchEndingSignals();  // from here on a signal ends the run as q does
  // freeglut ends the program with exit(), so the desktop's parts go with the exit handlers.
  std::atexit(leaveDesktop);
  screenSaver_.inhibit(kApplicationName, listening() ? kListeningReason : kPlayingReason);
  startAnalysis();
  openWindow(commandLine);
  startDesktop();
  // Left at the track's end (or the user's quit); freeglut then ends the process itself with
  // exit(0) (its default GLUT_ACTION_EXIT), so this call never returns.
  glutMainLoop();
}

void LiveProgram::runPlayerCommand(window::WindowCommand command) {
  const std::optional<player::PlayerCommand> playerCommand = playerCommandFor(command);
  if (running_->player_ && playerCommand) running_->player_->run(*playerCommand);
}

bool LiveProgram::playOnAtTrackEnd() {
  return running_->player_ && running_->player_->advanceAtEnd();
}

void LiveProgram::publishTick(int) {
  running_->controls_->tick();
  glutTimerFunc(player::kPublishPeriodMs, publishTick, 0);
}

void LiveProgram::pollTitle(int) {
  std::string title;
  if (running_->title_->changed(&title)) window::setWindowTitle(title);
  glutTimerFunc(player::kTitlePollMs, pollTitle, 0);
}

void LiveProgram::leaveDesktop() {
  running_->controls_.reset();
  running_->title_.reset();
  running_->screenSaver_.release();
}
