#include "window/callbacks.h"

#include <GL/freeglut.h>

#include <chrono>
#include <thread>
#include <type_traits>
#include <utility>

#include "render/figure_recording.h"
#include "render/frame_composition.h"
#include "render/gain_follower.h"
#include "render/gl_figure_sink.h"
#include "render/loudness_meter.h"
#include "render/pixel_projection.h"
#include "window/commands.h"
#include "window/pausable_clock.h"
#include "window/frame_rest.h"
#include "window/window_glow.h"
#include "window/window_lyrics.h"
#include "window/window_manager.h"

namespace window {

using analysis::VisualSession;
using render::FrameInputs;
using render::GlFigureSink;
using render::Look;
using render::LoudnessMeter;

namespace {

// The windowed place and size, kept while fullscreen is done by hand.
struct WindowedGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// Everything the callbacks keep between calls. freeglut's callbacks carry no pointer of ours, so
// the process's one window keeps its state in this one object.
struct WindowState {
  // The session drawn and the window's side of its loudness: where the host has it read, the
  // meter's buffer and the level it measured after the last frame, which the next frame is given.
  VisualSession* session = nullptr;
  LevelSource* levels = nullptr;
  LoudnessMeter meter;
  float loudnessLevel = 0.0f;
  // The looks' automatic gain, following the loudness heard; fed whatever the look, so a
  // look that turns it on (t) finds it warm. The figures' clock at its last reading.
  render::GainFollower gain;
  int gainHeardAtMs = 0;

  // The track's lyrics and where their time is read (none until the host sets them), and the
  // glow's light and the frame's recorded figures it is replayed from (made with the first
  // glowing frame). Never freed: frames may still be drawn while exit() runs.
  WindowLyrics* lyrics = nullptr;
  TrackTimeSource* trackTime = nullptr;
  WindowGlow* glow = nullptr;
  render::FigureRecording* glowFigures = nullptr;

  WindowSize size{kInitialWindowWidth, kInitialWindowHeight};

  // The looks t steps through (nullptr: the default look alone) and the one drawn.
  const Look* looks = nullptr;
  int lookCount = 0;
  int lookIndex = 0;

  // Whether fullscreen was asked for last; freeglut carries the request out on its next pass.
  bool fullscreen = false;
  DoubleClickDetector doubleClick;
  // Without an EWMH window manager's fullscreen state, the window is moved and sized here, and
  // windowed keeps its place and size for the way back.
  bool fullscreenByHand = false;
  WindowedGeometry windowed;

  // Set by q or Ctrl+Q. freeglut still calls the display callback once more before its loop
  // ends; that frame (its 20 ms sleep and the drawing) is skipped so the end comes at once.
  bool quitRequested = false;

  // The figures' clock, stopped while the track is paused, and the host's player.
  PausableClock clock;
  PlayerCommandHandler playerCommand = nullptr;
  TrackEndHandler trackEnd = nullptr;

  // When the last frame's pause ended: a periodic look's next frame is due 20 ms after it.
  std::chrono::steady_clock::time_point lastWake{};

  // --listen's rest (setWindowRest): without a sleeper every frame is drawn, as for a file.
  analysis::RestingSleeper* restingSleeper = nullptr;
  FrameRest rest;
  bool restWatchArmed = false;
};
// freeglut ends the process with exit() from inside its loop: frames drawn while exit() runs
// must still find the state intact.
static_assert(std::is_trivially_destructible_v<WindowState>);
WindowState window;

// The track has ended and the host plays nothing after it.
bool exitRequested() {
  if (!window.session->analysis.trackEnded.load()) return false;
  return !(window.trackEnd && window.trackEnd());
}

const Look& currentLook() {
  static const Look defaultLook;
  return window.looks ? window.looks[window.lookIndex] : defaultLook;
}

void measureWindowLoudness() {
  if (!window.levels) return;
  window.loudnessLevel = render::measureLoudness(window.meter, [](float* levels, float lengthSeconds) {
    window.levels->readLevels(levels, lengthSeconds);
  });
}

// The window's lines as the look asks: GL's state is touched only once a look has asked for
// more than the design's 1-pixel aliased lines, so the default picture keeps GL's defaults.
void applyLineLook(const Look& look) {
  static bool changed = false;
  const bool plain = look.windowLineWidth == 1.0f && !look.windowAntialias;
  if (plain && !changed) return;
  changed = true;
  glLineWidth(look.windowLineWidth);
  if (look.windowAntialias) {
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_LINE_SMOOTH);
    glBlendFunc(GL_ONE, GL_ZERO);
  }
}

// The figures, and the look's glow about them: the frame's calls recorded once, drawn, and
// replayed into the glow's light.
void drawFigures(const Look& look, const FrameInputs& inputs) {
  GlFigureSink sink;
  if (!WindowGlow::wanted(look)) {
    window.session->composeFrame(sink, inputs, window.size.width, window.size.height, look);
    return;
  }
  if (!window.glow) window.glow = new WindowGlow;
  if (!window.glowFigures) window.glowFigures = new render::FigureRecording;
  const int width = static_cast<int>(window.size.width);
  const int height = static_cast<int>(window.size.height);
  window.glowFigures->clear();
  window.session->composeFrame(*window.glowFigures, inputs, window.size.width, window.size.height,
                               look);
  window.glowFigures->replay(sink);
  window.glowFigures->replay(window.glow->light(width, height, look));
  window.glow->draw(width, height, look);
}

void composeFrame(const Look& look) {
  // One clock reading a frame: both figures are moved to the same moment.
  FrameInputs inputs{window.clock.elapsedMs(glutGet(GLUT_ELAPSED_TIME)), window.loudnessLevel};
  if (look.autoGain) inputs.gain = window.gain.gain();
  drawFigures(look, inputs);
  if (window.lyrics && window.trackTime && !window.lyrics->empty()) {
    window.lyrics->draw(window.trackTime->positionMs(), static_cast<int>(window.size.width),
                        static_cast<int>(window.size.height), look);
  }
  // Measured after drawing, shown by the next frame; kept while paused, so every frame then
  // is the same.
  if (window.clock.paused()) return;
  // Measured after drawing, shown by the next frame.
  measureWindowLoudness();
  window.gain.follow(window.loudnessLevel / 100.0f, inputs.elapsedMs - window.gainHeardAtMs);
  window.gainHeardAtMs = inputs.elapsedMs;
}

// The design's frames sleep a fixed 20 ms before drawing, so their pace is 20 ms plus the
// drawing. A look that draws more (wide or smoothed lines, glow) would lose frames to it: its
// frames are paced by their period instead, one every 20 ms, the drawing inside it.
void pauseBeforeFrame(const Look& look) {
  constexpr auto kFramePause = std::chrono::milliseconds(20);
  const bool designLines = look.windowLineWidth == 1.0f && !look.windowAntialias &&
                           !WindowGlow::wanted(look);
  const auto now = std::chrono::steady_clock::now();
  if (designLines || window.lastWake.time_since_epoch().count() == 0 ||
      now - window.lastWake > kFramePause * 2) {
    // Also after a pause or a rest: a whole 20 ms, never a burst of frames to catch up.
    std::this_thread::sleep_for(kFramePause);
  } else {
    std::this_thread::sleep_until(window.lastWake + kFramePause);
  }
  window.lastWake = std::chrono::steady_clock::now();
}

void watchRest(int);

void armRestWatch() {
  if (window.restWatchArmed) return;
  window.restWatchArmed = true;
  glutTimerFunc(FrameRest::kRestWatchPeriodMs, watchRest, 0);
}

// At rest, between frames: a loudness reading; a frame when the sound is back (and from then
// on every frame) or when the rest's next frame is due.
void watchRest(int) {
  window.restWatchArmed = false;
  if (window.quitRequested) return;
  measureWindowLoudness();
  window.rest.heard(glutGet(GLUT_ELAPSED_TIME), window.loudnessLevel);
  if (!window.rest.resting()) {
    window.restingSleeper->setResting(false);
    glutPostRedisplay();
  } else if (window.rest.frameDue(glutGet(GLUT_ELAPSED_TIME))) {
    glutPostRedisplay();
  } else {
    armRestWatch();
  }
}

// After a frame: the next one at once, or, at rest, when watchRest asks for it.
void askForNextFrame() {
  if (!window.restingSleeper) {
    glutPostRedisplay();
    return;
  }
  const int nowMs = glutGet(GLUT_ELAPSED_TIME);
  window.rest.heard(nowMs, window.loudnessLevel);
  window.rest.drawn(nowMs);
  window.restingSleeper->setResting(window.rest.resting());
  if (window.rest.resting()) {
    armRestWatch();
  } else {
    glutPostRedisplay();
  }
}

void setFullscreen(bool on) {
  if (on == window.fullscreen) return;
  window.fullscreen = on;
  // A window manager's fullscreen state covers its panels and restores the window itself.
  // Without one, freeglut's fallback moves the window off the screen and forgets its place,
  // so the window is then moved and sized here. Either way the reshape that follows
  // re-centres the figures.
  if (on) window.fullscreenByHand = !windowManagerDoesFullscreen();
  if (!window.fullscreenByHand) {
    glutFullScreenToggle();
  } else if (on) {
    window.windowed = {glutGet(GLUT_WINDOW_X), glutGet(GLUT_WINDOW_Y), glutGet(GLUT_WINDOW_WIDTH),
                       glutGet(GLUT_WINDOW_HEIGHT)};
    glutPositionWindow(0, 0);
    glutReshapeWindow(glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
  } else {
    glutPositionWindow(window.windowed.x, window.windowed.y);
    glutReshapeWindow(window.windowed.width, window.windowed.height);
  }
  glutSetCursor(on ? GLUT_CURSOR_NONE : GLUT_CURSOR_INHERIT);
}

void run(WindowCommand command) {
  switch (command) {
    case WindowCommand::kToggleFullscreen:
      setFullscreen(!window.fullscreen);
      break;
    case WindowCommand::kLeaveFullscreen:
      setFullscreen(false);
      break;
    case WindowCommand::kQuit:
      window.quitRequested = true;
      glutLeaveMainLoop();
      break;
    case WindowCommand::kNextTheme:
      if (window.lookCount > 0) window.lookIndex = (window.lookIndex + 1) % window.lookCount;
      // Paused, no frame comes by itself: the held picture is drawn once more in the new look
      // (its clock stands, so only the colours change).
      if (window.clock.paused()) glutPostRedisplay();
      break;
    case WindowCommand::kNone:
      break;
    default:
      if (isPlayerCommand(command) && window.playerCommand) window.playerCommand(command);
      break;
  }
}

SpecialKey specialKeyOf(int key) {
  switch (key) {
    case GLUT_KEY_F11: return SpecialKey::kF11;
    case GLUT_KEY_LEFT: return SpecialKey::kLeft;
    case GLUT_KEY_RIGHT: return SpecialKey::kRight;
    case GLUT_KEY_UP: return SpecialKey::kUp;
    case GLUT_KEY_DOWN: return SpecialKey::kDown;
    case GLUT_KEY_HOME: return SpecialKey::kHome;
    case GLUT_KEY_PAGE_UP: return SpecialKey::kPageUp;
    case GLUT_KEY_PAGE_DOWN: return SpecialKey::kPageDown;
    default: return SpecialKey::kOther;
  }
}

}  // namespace

WindowSize windowSize() { return window.size; }

void setWindowSession(VisualSession& session, LevelSource* levels) {
  window.session = &session;
  window.levels = levels;
}

void setWindowLyrics(std::vector<lyrics::TimedLine> lines, TrackTimeSource* time) {
  if (!window.lyrics) window.lyrics = new WindowLyrics;
  window.lyrics->setLines(std::move(lines));
  window.trackTime = time;
}

void setWindowRest(analysis::RestingSleeper& sleeper) { window.restingSleeper = &sleeper; }

void setWindowLooks(const Look* looks, int count, int first) {
  window.looks = count > 0 ? looks : nullptr;
  window.lookCount = count;
  window.lookIndex = count > 0 ? first % count : 0;
}

void setPlayerCommandHandler(PlayerCommandHandler handler) { window.playerCommand = handler; }

void setTrackEndHandler(TrackEndHandler handler) { window.trackEnd = handler; }

void setWindowPaused(bool paused) {
  const int nowMs = glutGet(GLUT_ELAPSED_TIME);
  if (paused) {
    window.clock.pause(nowMs);
    return;
  }
  const bool wasPaused = window.clock.paused();
  window.clock.resume(nowMs);
  // The frames stopped asking for the next one; this starts them again.
  if (wasPaused && glutGetWindow() != 0) glutPostRedisplay();
}

void renderFrame() {
  // The worker may have asked before the window existed; only this thread may call freeglut.
  if (exitRequested()) {
    glutLeaveMainLoop();
    return;
  }
  if (window.quitRequested) return;
  const Look& look = currentLook();
  pauseBeforeFrame(look);
  glClearColor(look.background.red, look.background.green, look.background.blue,
               look.background.alpha);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  applyLineLook(look);
  composeFrame(look);
  glFlush();
  glutSwapBuffers();
  // Paused, no frame is asked for: the picture holds still.
  if (!window.clock.paused()) askForNextFrame();
}

void watchExitRequest(int) {
  if (exitRequested()) {
    glutLeaveMainLoop();
    return;
  }
  glutTimerFunc(kExitWatchPeriodMs, watchExitRequest, 0);
}

void reshapeWindow(int width, int height) {
  window.size = {static_cast<float>(width), static_cast<float>(height)};
  render::applyPixelProjection(width, height, window.size.width, window.size.height);
}

void keyPressed(unsigned char key, int, int) {
  run(commandForKey(key, (glutGetModifiers() & GLUT_ACTIVE_CTRL) != 0));
}

void specialKeyPressed(int key, int, int) {
  run(commandForSpecialKey(specialKeyOf(key), (glutGetModifiers() & GLUT_ACTIVE_SHIFT) != 0));
}

void mouseButtonChanged(int button, int state, int x, int y) {
  if (button != GLUT_LEFT_BUTTON || state != GLUT_DOWN) return;
  if (window.doubleClick.press(glutGet(GLUT_ELAPSED_TIME), x, y)) {
    run(WindowCommand::kToggleFullscreen);
  }
}

}  // namespace window
