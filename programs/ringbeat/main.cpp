// ringbeat: plays the audio file named on the command line, or asks for one, and draws it live
// until the track ends; or, with --listen, draws what the desktop plays until the user quits.
//
// stdout carries exactly two lines, the engine's error code after start-up and after the play
// request (or the capture's start); a non-zero second code refuses with a notice and ends the
// run (with several files, a line per file after the first). freeglut's options go to
// freeglut; ours are --help, --listen[=NAME], --sources, the settings' and the files. A wrong command line ends the run before anything is opened, exit code 2; a
// --listen=NAME that names nothing ends after the notice with exit code 1.

#include <GL/freeglut.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis_worker.h"
#include "analysis/resting_sleeper.h"
#include "programs/ringbeat/command_line.h"
#include "programs/ringbeat/ending_signals.h"
#include "programs/ringbeat/track_lyrics.h"
#include "player/desktop_controls.h"
#include "desktop/file_chooser.h"
#include "player/listen_title.h"
#include "desktop/message_box.h"
#include "desktop/program_icon.h"
#include "player/playback_control.h"
#include "desktop/screen_saver.h"
#include "desktop/source_listing.h"
#include "player/track_list.h"
#include "audio/engine.h"
#include "audio/ffmpeg_setup.h"
#include "audio/pulse/output.h"
#include "analysis/engine_analysis_source.h"
#include "look/config_path.h"
#include "look/settings.h"
#include "look/settings_file.h"
#include "look/themes.h"
#include "render/loudness_meter.h"
#include "analysis/visual_session.h"
#include "window/callbacks.h"
#include "window/window_identity.h"

namespace {

// --listen=NAME that names no sink or source, after the notice.
constexpr int kExitNoSuchSource = 1;

// Named on the command line or chosen by the dialog, read once when the stream is created. Empty when nothing was chosen.
std::filesystem::path audioFilePath;

// --sources: the names on stdout, exit 0; without a server a message on stderr, exit 1.
int listSources(audio::Engine& engine, const char* programName) {
  std::vector<audio::SourceInfo> sources;
  if (!engine.init(audio::makePulseOutput(), 44100, 0) || !engine.listSources(&sources)) {
    std::fprintf(stderr, "%s: cannot list the sources: %s\n", programName,
                 audio::errorText(engine.errorGetCode()));
    return 1;
  }
  std::fputs(desktop::sourceListing(sources).c_str(), stdout);
  engine.free();
  return 0;
}

// For a name that matched nothing: the names there are, on stderr.
void listSourcesOnStderr(audio::Engine& engine, const char* programName, const std::string& name) {
  std::vector<audio::SourceInfo> sources;
  if (!engine.listSources(&sources)) return;
  std::fprintf(stderr, "%s: no sink or source is named '%s'; there are:\n%s", programName,
               name.c_str(), desktop::sourceListing(sources).c_str());
}

// The settings file and --theme over it; a wrong key is named on stderr and its default kept,
// as every other line of the file still counts.
look::Settings chooseSettings(const CommandLine& commandLine, const char* programName) {
  look::SettingsRead read = look::loadSettings(
      commandLine.configFile, commandLine.noConfig,
      look::defaultSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
  for (const std::string& problem : read.problems) {
    std::fprintf(stderr, "%s: %s\n", programName, problem.c_str());
  }
  if (!commandLine.theme.empty()) read.settings.theme = commandLine.theme;
  commandLine.look.applyTo(read.settings);
  return read.settings;
}

// The looks t steps through, from the settings file and the command line. Made once and never
// freed, as the window reads them to the end. Returns the index of the look to start with.
int chooseLooks(const CommandLine& commandLine, const char* programName,
                const std::vector<render::Look>** looks) {
  look::SettingsRead read{chooseSettings(commandLine, programName), {}};
  *looks = new std::vector<render::Look>(look::looksForEveryTheme(read.settings));
  const auto all = look::themes();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (read.settings.theme == all[i].name) return static_cast<int>(i);
  }
  return 0;
}

constexpr const char* kApplicationName = "ringbeat";
constexpr const char* kPlayingReason = "Playing and drawing a track";

// The files' player, for the window's keys and the desktop's controls; none while listening.
// Never freed, as the session: the window's callbacks use it until the very end.
player::PlaybackControl* playbackControl = nullptr;

// The pulse circle's loudness: the level of the stream playing now (the capture, or the track
// the player started last). Main thread only, as the window and the player.
class StreamLevels final : public window::LevelSource {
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
static_assert(render::kMaxLevelChannels >= audio::kMaxChannels, "the meter holds every channel's level");

// Made with the window, never freed; the player's next tracks are given to it.
StreamLevels* windowLevels = nullptr;

// The lyrics' time: the position heard in the player's stream now. Main thread only.
class PlayerTime final : public window::TrackTimeSource {
 public:
  explicit PlayerTime(audio::Engine& engine) : engine_(engine) {}
  std::int64_t positionMs() override {
    if (!playbackControl) return 0;
    const audio::Handle stream = playbackControl->stream();
    const double seconds =
        engine_.channelBytes2Seconds(stream, engine_.channelGetPosition(stream, audio::kPosByte));
    return seconds > 0 ? static_cast<std::int64_t>(seconds * 1000.0) : 0;
  }

 private:
  audio::Engine& engine_;
};

// --lyrics FILE, for the first track; without it each track's .lrc beside it.
std::optional<std::filesystem::path> lyricsOption;
PlayerTime* playerTime = nullptr;  // never freed, as the window reads it to the end

void levelStreamStarted(audio::Handle stream) {
  if (windowLevels) windowLevels->setStream(stream);
  // Each track its own lines, from its first frame.
  if (!playbackControl) return;
  if (!playerTime) playerTime = new PlayerTime(playbackControl->engine());
  const player::PlaybackControl::State state = playbackControl->state();
  window::setWindowLyrics(lyricsForTrack(state.file, state.trackIndex, lyricsOption, kApplicationName),
                          playerTime);
}

// A player's key as the player's command (the desktop's controls map onto the same).
std::optional<player::PlayerCommand> playerCommandFor(window::WindowCommand command) {
  using window::WindowCommand;
  using Kind = player::PlayerCommand::Kind;
  constexpr std::int64_t kMsUs = 1000;
  switch (command) {
    case WindowCommand::kPlayPause: return player::PlayerCommand{Kind::kPlayPause};
    case WindowCommand::kSeekBack: return player::PlayerCommand{Kind::kSeekBy, -window::kSeekStepMs * kMsUs};
    case WindowCommand::kSeekForward: return player::PlayerCommand{Kind::kSeekBy, window::kSeekStepMs * kMsUs};
    case WindowCommand::kSeekBackLong: return player::PlayerCommand{Kind::kSeekBy, -window::kLongSeekStepMs * kMsUs};
    case WindowCommand::kSeekForwardLong: return player::PlayerCommand{Kind::kSeekBy, window::kLongSeekStepMs * kMsUs};
    case WindowCommand::kSeekToStart: return player::PlayerCommand{Kind::kSeekTo, 0};
    case WindowCommand::kVolumeUp: return player::PlayerCommand{Kind::kStepVolume, 0, 0, 1};
    case WindowCommand::kVolumeDown: return player::PlayerCommand{Kind::kStepVolume, 0, 0, -1};
    case WindowCommand::kNextTrack: return player::PlayerCommand{Kind::kNext};
    case WindowCommand::kPreviousTrack: return player::PlayerCommand{Kind::kPrevious};
    case WindowCommand::kCycleLoop: return player::PlayerCommand{Kind::kCycleLoop};
    case WindowCommand::kToggleShuffle: return player::PlayerCommand{Kind::kToggleShuffle};
    default: return std::nullopt;  // the window's own
  }
}

void runPlayerCommand(window::WindowCommand command) {
  const std::optional<player::PlayerCommand> playerCommand = playerCommandFor(command);
  if (playbackControl && playerCommand) playbackControl->run(*playerCommand);
}

bool playOnAtTrackEnd() { return playbackControl && playbackControl->advanceAtEnd(); }

// While paused the picture holds still and the screen saver may run.
void pausedChanged(bool paused) {
  window::setWindowPaused(paused);
  if (paused) {
    desktop::releaseScreenSaver();
  } else {
    desktop::inhibitScreenSaver(kApplicationName, kPlayingReason);
  }
}

// The window and its main loop, for the files or a capture alike.
void runWindow(CommandLine& commandLine, audio::Engine& engine, audio::Handle captureHandle,
               const std::vector<render::Look>& looks, int firstLook) {
  const bool listening = playbackControl == nullptr;
  catchEndingSignals();  // from here on a signal ends the run as q does
  desktop::inhibitScreenSaver(kApplicationName, listening ? "Drawing what the desktop plays" : kPlayingReason);
  // Made once and never freed: the process exits while the detached worker still runs its
  // passes on it, and the window's callbacks read it until the very end.
  beat::AnalysisSource* source = nullptr;
  if (listening) {
    source = new analysis::EngineAnalysisSource(engine, captureHandle);
  } else {
    source = new player::CurrentTrackSource(*playbackControl);
  }
  // --listen rests (fewer frames and passes) while nothing is heard; a file keeps its pace.
  auto* restingSleeper = listening ? new analysis::RestingSleeper : nullptr;
  analysis::AnalysisSession::Sleeper sleeper = analysis::sleepRealTime;
  if (restingSleeper) sleeper = [restingSleeper](auto pause) { restingSleeper->sleep(pause); };
  auto* session = new analysis::VisualSession(*source, sleeper);
  windowLevels = new StreamLevels(engine, listening ? captureHandle : playbackControl->stream());
  window::setWindowSession(*session, windowLevels);
  if (restingSleeper) window::setWindowRest(*restingSleeper);
  window::setWindowLooks(looks.data(), static_cast<int>(looks.size()), firstLook);
  if (!listening) {
    playbackControl->attachAnalysis(session->analysis);
    window::setPlayerCommandHandler(runPlayerCommand);
    window::setTrackEndHandler(playOnAtTrackEnd);
  }
  analysis::startAnalysisWorker(session->analysis);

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
  // The desktop learns the track from the player controls; the title stays empty.
  if (!listening) {
    player::startDesktopControls(*playbackControl);
  } else {
    player::startListenTitle();  // --listen's window is ours: it shows what the desktop plays
  }
  // Left at the track's end (or the user's quit); freeglut then ends the process itself with
  // exit(0) (its default GLUT_ACTION_EXIT), so this call never returns.
  glutMainLoop();
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine commandLine = parseCommandLine(argc, argv);
  if (commandLine.action == CommandLine::Action::kHelp) {
    std::fputs(helpText(argv[0]).c_str(), stdout);
    return 0;
  }
  if (commandLine.action == CommandLine::Action::kUsage) {
    std::fprintf(stderr, "%s: %s\n%s\n", argv[0], commandLine.error.c_str(),
                 usageLine(argv[0]).c_str());
    return 2;
  }
  // The process's one engine. The run ends with exit() from the window's loop, which leaves it
  // undestroyed under the worker and the callbacks that still use it.
  audio::Engine engine;
  audio::setUpFfmpeg();
  if (commandLine.action == CommandLine::Action::kSources) return listSources(engine, argv[0]);
  if (commandLine.action == CommandLine::Action::kThemes) {
    std::fputs(look::themeListing().c_str(), stdout);
    return 0;
  }
  if (commandLine.action == CommandLine::Action::kPrintConfig) {
    std::fputs(look::settingsText(chooseSettings(commandLine, argv[0])).c_str(), stdout);
    return 0;
  }
  const bool listening = commandLine.action == CommandLine::Action::kListen;
  lyricsOption = commandLine.lyrics;
  // Static, so that the looks stay reachable on the paths that return before the window.
  static const std::vector<render::Look>* looks = nullptr;
  const int firstLook = chooseLooks(commandLine, argv[0], &looks);

  // GTK gets no argv: its options are not ours to offer. Without a display there is no dialog
  // and the path stays empty, which the stream creation below reports.
  const bool desktopStarted = gtk_init_check(nullptr, nullptr);
  std::vector<std::filesystem::path> tracks;
  if (!commandLine.files.empty()) {
    player::TrackList list = player::listTracks(commandLine.files);
    for (const std::string& problem : list.problems) std::fprintf(stderr, "%s: %s\n", argv[0], problem.c_str());
    tracks = std::move(list.files);
  } else if (!listening) {
    if (desktopStarted) desktop::chooseAudioFile(nullptr, audioFilePath);  // the path alone tells
    tracks.push_back(audioFilePath);
  }

  engine.init(audio::makePulseOutput(), 44100, 0);
  std::printf("%d\n", engine.errorGetCode());
  std::fflush(stdout);

  audio::Handle captureHandle = 0;
  int playCode = audio::kOk;
  if (listening) {
    // A capture runs from its start; it never ends, so only the user ends the run.
    captureHandle = engine.recordStart(commandLine.listenSource, audio::kRecordDefault);
    playCode = engine.errorGetCode();
    std::printf("%d\n", playCode);
    std::fflush(stdout);
  } else {
    // A line per track tried: the code after opening and starting it.
    player::PlaybackControl::Hooks hooks;
    hooks.pausedChanged = pausedChanged;
    hooks.trackStarted = levelStreamStarted;
    // A cancelled dialog needs no reason: the user knows; a file that cannot play gets one.
    const bool nothingChosen = commandLine.files.empty() && audioFilePath.empty();
    playbackControl = new player::PlaybackControl(engine, std::move(tracks), hooks, stdout,
                                          nothingChosen ? nullptr : stderr, argv[0]);
    playbackControl->setLoop(commandLine.loop == "track"      ? player::PlaybackControl::Loop::kTrack
                             : commandLine.loop == "playlist" ? player::PlaybackControl::Loop::kPlaylist
                                                              : player::PlaybackControl::Loop::kNone);
    // Shuffled before the first track, which is then a random one too.
    if (commandLine.shuffle) playbackControl->setShuffle(true);
    playCode = playbackControl->start();
  }

  if (playCode != 0) {
    // Nothing plays: no window will use the player or the looks.
    delete playbackControl;
    playbackControl = nullptr;
    delete looks;
    const bool noSuchSource = playCode == audio::kErrorSourceName;
    if (noSuchSource) listSourcesOnStderr(engine, argv[0], commandLine.listenSource);
    desktop::showMessageBox(desktop::kRefusalTitle, desktopStarted);
    // A name that matches nothing is the caller's mistake, which scripts must be able to tell;
    // a file that cannot be played ends as it always has.
    return noSuchSource ? kExitNoSuchSource : 0;
  }

  // The last step: freeglut's loop ends the process (exit status 0).
  runWindow(commandLine, engine, captureHandle, *looks, firstLook);
}
