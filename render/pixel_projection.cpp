#include "render/pixel_projection.h"

#include <GL/gl.h>

namespace render {

void applyPixelProjection(int viewportWidth, int viewportHeight, float frameWidth,
                          float frameHeight) {
  glViewport(0, 0, viewportWidth, viewportHeight);
  // Projection stays the current mode: the frame's pushes and pops act on this stack.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // x to the right, y down, in pixels; the depth range -1..1 draws the figures at z = 0.
  glOrtho(0, frameWidth, frameHeight, 0, -1, 1);
  glEnable(GL_BLEND);
}

}  // namespace render
