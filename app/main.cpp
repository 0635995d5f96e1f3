// ringbeat: plays the audio file named on the command line, or asks for one, and draws it live
// until the track ends.
//
// stdout carries exactly two lines, the engine's error code after start-up and after the play
// request; a non-zero second code refuses the file with a notice and ends the run. freeglut's
// options go to freeglut; ours are --help and one file name. A wrong command line ends the run
// before anything is opened, exit code 2.

#include <GL/freeglut.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "analysis/analysis_worker.h"
#include "app/command_line.h"
#include "app/file_chooser.h"
#include "app/message_box.h"
#include "app/screen_saver.h"
#include "audio/engine.h"
#include "audio/pulse/output.h"
#include "beat/engine_playback_source.h"
#include "render/visual_session.h"
#include "render/window_callbacks.h"

namespace {

// Named on the command line or chosen by the dialog, read once when the stream is created. Empty when nothing was chosen.
std::filesystem::path audioFilePath;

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

  // GTK gets no argv: its options are not ours to offer. Without a display there is no dialog
  // and the path stays empty, which the stream creation below reports.
  const bool desktopStarted = gtk_init_check(nullptr, nullptr);
  if (commandLine.file) {
    audioFilePath = *commandLine.file;
  } else if (desktopStarted) {
    chooseAudioFile(nullptr, audioFilePath);  // the path alone tells
  }

  audio::init(audio::makePulseOutput(), 44100, 0);
  std::printf("%d\n", audio::errorGetCode());
  std::fflush(stdout);

  const audio::Handle streamHandle =
      audio::streamCreateFile(audioFilePath, 0, 0, audio::kStreamDefault);
  audio::channelPlay(streamHandle, false);
  const int playCode = audio::errorGetCode();
  std::printf("%d\n", audio::errorGetCode());
  std::fflush(stdout);

  if (playCode != 0) {
    showMessageBox(kRefusalTitle, desktopStarted);
    return 0;
  }

  inhibitScreenSaver("ringbeat", "Playing and drawing a track");
  // Made once and never freed: the process exits while the detached worker still runs its
  // passes on it, and the window's callbacks read it until the very end.
  auto* source = new beat::EnginePlaybackSource(streamHandle);
  auto* session = new render::VisualSession(*source, analysis::sleepRealTime);
  setWindowSession(*session, streamHandle);
  analysis::startAnalysisWorker(session->analysis);

  int windowArgc = static_cast<int>(commandLine.windowArgs.size()) - 1;
  glutInit(&windowArgc, commandLine.windowArgs.data());
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowPosition(200, 200);
  glutInitWindowSize(static_cast<int>(windowWidth), static_cast<int>(windowHeight));
  glutCreateWindow("");
  glutDisplayFunc(renderFrame);
  glutReshapeFunc(reshapeWindow);
  glutKeyboardFunc(keyPressed);
  glutSpecialFunc(specialKeyPressed);
  glutMouseFunc(mouseButtonChanged);
  // The frames see the end of the track only while the window is shown; this also sees it
  // while the window is minimised.
  glutTimerFunc(kExitWatchPeriodMs, watchExitRequest, 0);
  // Left at the track's end through freeglut's default action, exit(0), so nothing after it
  // normally runs; it is kept for a loop that returns.
  glutMainLoop();

  audio::free();
  std::getc(stdin);
  return 0;
}
