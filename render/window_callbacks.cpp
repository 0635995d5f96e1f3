#include "render/window_callbacks.h"

#include <GL/freeglut.h>

#include <chrono>
#include <thread>

#include "audio/engine.h"
#include "render/frame_composition.h"
#include "render/gl_figure_sink.h"
#include "render/loudness_meter.h"
#include "render/pixel_projection.h"
#include "render/window_commands.h"
#include "render/window_manager.h"

float windowWidth = 1280.0f;
float windowHeight = 720.0f;

namespace {

// The session drawn and the window's side of its loudness: the meter's buffer and the level it
// measured after the last frame, which the next frame is given. Trivially destructible, so frames
// drawn while exit() runs still find it intact.
struct WindowTrack {
  render::VisualSession* session = nullptr;
  audio::Handle levelStream = 0;
  render::LoudnessMeter meter;
  float loudnessLevel = 0.0f;
};
WindowTrack track;

bool exitRequested() { return track.session->analysis.mainLoopExitRequested.load(); }

void composeFrame() {
  render::GlFigureSink sink;
  // One clock reading a frame: both figures are moved to the same moment.
  const render::FrameInputs inputs{glutGet(GLUT_ELAPSED_TIME), track.loudnessLevel};
  track.session->composeFrame(sink, inputs, windowWidth, windowHeight);
  // Measured after drawing, shown by the next frame.
  track.loudnessLevel =
      render::measureLoudness(track.meter, &audio::channelGetLevelEx, track.levelStream);
}

// Whether fullscreen was asked for last; freeglut carries the request out on its next pass.
bool fullscreen = false;
render::DoubleClickDetector doubleClick;

// The windowed place and size, kept while fullscreen is done by hand.
struct WindowedGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};
WindowedGeometry windowed;
bool fullscreenByHand = false;

// Set by q or Ctrl+Q. freeglut still calls the display callback once more before its loop
// ends; that frame (its 20 ms sleep and the drawing) is skipped so the end comes at once.
bool quitRequested = false;

void setFullscreen(bool on) {
  if (on == fullscreen) return;
  fullscreen = on;
  // A window manager's fullscreen state covers its panels and restores the window itself.
  // Without one, freeglut's fallback moves the window off the screen and forgets its place,
  // so the window is then moved and sized here. Either way the reshape that follows
  // re-centres the figures.
  if (on) fullscreenByHand = !render::windowManagerDoesFullscreen();
  if (!fullscreenByHand) {
    glutFullScreenToggle();
  } else if (on) {
    windowed = {glutGet(GLUT_WINDOW_X), glutGet(GLUT_WINDOW_Y), glutGet(GLUT_WINDOW_WIDTH),
                glutGet(GLUT_WINDOW_HEIGHT)};
    glutPositionWindow(0, 0);
    glutReshapeWindow(glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
  } else {
    glutPositionWindow(windowed.x, windowed.y);
    glutReshapeWindow(windowed.width, windowed.height);
  }
  glutSetCursor(on ? GLUT_CURSOR_NONE : GLUT_CURSOR_INHERIT);
}

void run(render::WindowCommand command) {
  switch (command) {
    case render::WindowCommand::kToggleFullscreen:
      setFullscreen(!fullscreen);
      break;
    case render::WindowCommand::kLeaveFullscreen:
      setFullscreen(false);
      break;
    case render::WindowCommand::kQuit:
      quitRequested = true;
      glutLeaveMainLoop();
      break;
    case render::WindowCommand::kNone:
      break;
  }
}

}  // namespace

void setWindowSession(render::VisualSession& session, audio::Handle levelStream) {
  track.session = &session;
  track.levelStream = levelStream;
}

void renderFrame() {
  // The worker may have asked before the window existed; only this thread may call freeglut.
  if (exitRequested()) {
    glutLeaveMainLoop();
    return;
  }
  if (quitRequested) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  composeFrame();
  glFlush();
  glutSwapBuffers();
  glutPostRedisplay();
}

void watchExitRequest(int) {
  if (exitRequested()) {
    glutLeaveMainLoop();
    return;
  }
  glutTimerFunc(kExitWatchPeriodMs, watchExitRequest, 0);
}

void reshapeWindow(int width, int height) {
  windowWidth = static_cast<float>(width);
  windowHeight = static_cast<float>(height);
  render::applyPixelProjection(width, height, windowWidth, windowHeight);
}

void keyPressed(unsigned char key, int, int) {
  run(render::commandForKey(key, (glutGetModifiers() & GLUT_ACTIVE_CTRL) != 0));
}

void specialKeyPressed(int key, int, int) {
  if (key == GLUT_KEY_F11) run(render::WindowCommand::kToggleFullscreen);
}

void mouseButtonChanged(int button, int state, int x, int y) {
  if (button != GLUT_LEFT_BUTTON || state != GLUT_DOWN) return;
  if (doubleClick.press(glutGet(GLUT_ELAPSED_TIME), x, y)) {
    run(render::WindowCommand::kToggleFullscreen);
  }
}
