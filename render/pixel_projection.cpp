#include "render/pixel_projection.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace render {

void applyPixelProjection(int viewportWidth, int viewportHeight, float frameWidth,
                          float frameHeight) {
  glViewport(0, 0, viewportWidth, viewportHeight);
  // Projection stays the current mode: the frame's pushes and pops act on this stack.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0, frameWidth, frameHeight, 0);
  glEnable(GL_BLEND);
}

}  // namespace render
