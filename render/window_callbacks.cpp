#include "render/window_callbacks.h"

#include <GL/freeglut.h>

#include <chrono>
#include <thread>

#include "analysis/shared_values.h"
#include "audio/engine.h"
#include "render/frame_composition.h"
#include "render/gl_figure_sink.h"
#include "render/glut_frame_host.h"
#include "render/pixel_projection.h"

float windowWidth = 1280.0f;
float windowHeight = 720.0f;

namespace {

// Trivially destructible, so frames drawn while exit() runs still find it intact.
render::PictureState pictureState;

void composeFrame() {
  render::GlFigureSink sink;
  render::GlutFrameHost host;
  const render::FrameContext context{sink, host, {displaySpectrum, currentBpm},
                                     &audio::channelGetLevelEx, streamHandle};
  render::composeFrame(pictureState, context, windowWidth, windowHeight);
}

}  // namespace

void renderFrame() {
  // The worker may have asked before the window existed; only this thread may call freeglut.
  if (mainLoopExitRequested.load()) {
    glutLeaveMainLoop();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  composeFrame();
  glFlush();
  glutSwapBuffers();
  glutPostRedisplay();
}

void watchExitRequest(int) {
  if (mainLoopExitRequested.load()) {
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
