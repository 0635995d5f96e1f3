// ringbeat: plays the audio file named on the command line, or asks for one, and draws it live
// until the track ends; or, with --listen, draws what the desktop plays until the user quits.
//
// stdout carries exactly two lines, the engine's error code after start-up and after the play
// request (or the capture's start); a non-zero second code refuses with a notice and ends the
// run. freeglut's options go to freeglut; ours are --help, --listen[=NAME], --sources and one
// file name. A wrong command line ends the run before anything is opened, exit code 2.

#include <GL/freeglut.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis_worker.h"
#include "app/command_line.h"
#include "app/desktop_controls.h"
#include "app/file_chooser.h"
#include "app/message_box.h"
#include "app/playback_control.h"
#include "app/screen_saver.h"
#include "app/track_list.h"
#include "app/source_listing.h"
#include "audio/engine.h"
#include "audio/pulse/output.h"
#include "beat/engine_analysis_source.h"
#include "render/visual_session.h"
#include "render/window/callbacks.h"

namespace {

// Named on the command line or chosen by the dialog, read once when the stream is created. Empty when nothing was chosen.
std::filesystem::path audioFilePath;

// --sources: the names on stdout, exit 0; without a server a message on stderr, exit 1.
int listSources(const char* programName) {
  std::vector<audio::SourceInfo> sources;
  if (!audio::init(audio::makePulseOutput(), 44100, 0) || !audio::listSources(&sources)) {
    std::fprintf(stderr, "%s: cannot list the sources: %s\n", programName,
                 audio::errorText(audio::errorGetCode()));
    return 1;
  }
  std::fputs(sourceListing(sources).c_str(), stdout);
  audio::free();
  return 0;
}

// For a name that matched nothing: the names there are, on stderr.
void listSourcesOnStderr(const char* programName, const std::string& name) {
  std::vector<audio::SourceInfo> sources;
  if (!audio::listSources(&sources)) return;
  std::fprintf(stderr, "%s: no sink or source is named '%s'; there are:\n%s", programName,
               name.c_str(), sourceListing(sources).c_str());
}

constexpr const char* kApplicationName = "ringbeat";

constexpr const char* kPlayingReason = "Playing and drawing a track";

// The files' player, for the window's keys and the desktop's controls; none while listening.
// Never freed, as the session: the window's callbacks use it until the very end.
PlaybackControl* playbackControl = nullptr;

void runPlayerCommand(render::WindowCommand command) {
  if (playbackControl) playbackControl->run(command);
}

bool playOnAtTrackEnd() { return playbackControl && playbackControl->advanceAtEnd(); }

// While paused the picture holds still and the screen saver may run.
void pausedChanged(bool paused) {
  render::setWindowPaused(paused);
  if (paused) {
    releaseScreenSaver();
  } else {
    inhibitScreenSaver(kApplicationName, kPlayingReason);
  }
}

// The window and its main loop, for the files or a capture alike.
void runWindow(CommandLine& commandLine, audio::Handle captureHandle) {
  const bool listening = playbackControl == nullptr;
  inhibitScreenSaver(kApplicationName, listening ? "Drawing what the desktop plays" : kPlayingReason);
  // Made once and never freed: the process exits while the detached worker still runs its
  // passes on it, and the window's callbacks read it until the very end.
  beat::AnalysisSource* source = nullptr;
  if (listening) {
    source = new beat::EngineAnalysisSource(captureHandle);
  } else {
    source = new CurrentTrackSource(*playbackControl);
  }
  auto* session = new render::VisualSession(*source, analysis::sleepRealTime);
  render::setWindowSession(*session, listening ? captureHandle : playbackControl->stream());
  if (!listening) {
    playbackControl->attachAnalysis(session->analysis);
    render::setPlayerCommandHandler(runPlayerCommand);
    render::setTrackEndHandler(playOnAtTrackEnd);
  }
  analysis::startAnalysisWorker(session->analysis);

  int windowArgc = static_cast<int>(commandLine.windowArgs.size()) - 1;
  glutInit(&windowArgc, commandLine.windowArgs.data());
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowPosition(200, 200);
  glutInitWindowSize(render::kInitialWindowWidth, render::kInitialWindowHeight);
  glutCreateWindow("");
  glutDisplayFunc(render::renderFrame);
  glutReshapeFunc(render::reshapeWindow);
  glutKeyboardFunc(render::keyPressed);
  glutSpecialFunc(render::specialKeyPressed);
  glutMouseFunc(render::mouseButtonChanged);
  // The frames see the end of the track only while the window is shown; this also sees it
  // while the window is minimised.
  glutTimerFunc(render::kExitWatchPeriodMs, render::watchExitRequest, 0);
  // The desktop learns the track from the player controls; the title stays empty.
  if (playbackControl) startDesktopControls(*playbackControl);
  // Left at the track's end (or the user's quit) through freeglut's default action, exit(0),
  // so nothing after it normally runs; it is kept for a loop that returns.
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
  if (commandLine.action == CommandLine::Action::kSources) return listSources(argv[0]);
  const bool listening = commandLine.action == CommandLine::Action::kListen;

  // GTK gets no argv: its options are not ours to offer. Without a display there is no dialog
  // and the path stays empty, which the stream creation below reports.
  const bool desktopStarted = gtk_init_check(nullptr, nullptr);
  std::vector<std::filesystem::path> tracks;
  if (!commandLine.files.empty()) {
    TrackList list = listTracks(commandLine.files);
    for (const std::string& problem : list.problems) std::fprintf(stderr, "%s: %s\n", argv[0], problem.c_str());
    tracks = std::move(list.files);
  } else if (!listening) {
    if (desktopStarted) chooseAudioFile(nullptr, audioFilePath);  // the path alone tells
    tracks.push_back(audioFilePath);
  }

  audio::init(audio::makePulseOutput(), 44100, 0);
  std::printf("%d\n", audio::errorGetCode());
  std::fflush(stdout);

  audio::Handle captureHandle = 0;
  int playCode = audio::kOk;
  if (listening) {
    // A capture runs from its start; it never ends, so only the user ends the run.
    captureHandle = audio::recordStart(commandLine.listenSource, audio::kRecordDefault);
    playCode = audio::errorGetCode();
    std::printf("%d\n", playCode);
    std::fflush(stdout);
  } else {
    // A line per track tried: the code after opening and starting it.
    PlaybackControl::Hooks hooks;
    hooks.pausedChanged = pausedChanged;
    hooks.trackStarted = render::setWindowLevelStream;
    playbackControl = new PlaybackControl(std::move(tracks), hooks, stdout, stderr, argv[0]);
    playCode = playbackControl->start();
  }

  if (playCode != 0) {
    if (playCode == audio::kErrorSourceName) listSourcesOnStderr(argv[0], commandLine.listenSource);
    showMessageBox(kRefusalTitle, desktopStarted);
    return 0;
  }

  runWindow(commandLine, captureHandle);

  audio::free();
  std::getc(stdin);
  return 0;
}
