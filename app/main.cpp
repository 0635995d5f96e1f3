// ringbeat: asks for an audio file, plays it and draws it live until the track ends.
//
// stdout carries exactly two lines, the engine's error code after start-up and after the play
// request; a non-zero second code refuses the file with a notice and ends the run. The command
// line belongs to freeglut; the program has no options of its own.

#include <GL/freeglut.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "analysis/analysis_worker.h"
#include "analysis/shared_values.h"
#include "app/file_chooser.h"
#include "app/message_box.h"
#include "audio/engine.h"
#include "render/window_callbacks.h"

namespace {

// Chosen by the dialog, read once when the stream is created. Empty when nothing was chosen.
std::filesystem::path audioFilePath;

}  // namespace

int main(int argc, char** argv) {
  // GTK gets no argv: the command line is freeglut's. Without a display there is no dialog
  // and the path stays empty, which the stream creation below reports.
  const bool desktopStarted = gtk_init_check(nullptr, nullptr);
  if (desktopStarted) chooseAudioFile(nullptr, audioFilePath);  // the path alone tells

  audio::init(audio::kDefaultDevice, 44100, 0);
  std::printf("%d\n", audio::errorGetCode());
  std::fflush(stdout);

  streamHandle = audio::streamCreateFile(audioFilePath, 0, 0, audio::kStreamDefault);
  audio::channelPlay(streamHandle, false);
  const int playCode = audio::errorGetCode();
  std::printf("%d\n", audio::errorGetCode());
  std::fflush(stdout);

  if (playCode != 0) {
    showMessageBox(kRefusalTitle, desktopStarted);
    return 0;
  }

  std::thread(analysisWorker).detach();

  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowPosition(200, 200);
  glutInitWindowSize(static_cast<int>(windowWidth), static_cast<int>(windowHeight));
  glutCreateWindow("");
  glutDisplayFunc(renderFrame);
  glutReshapeFunc(reshapeWindow);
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
