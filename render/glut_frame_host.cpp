/*
 * Answers the timing steps from freeglut's own state and keeps none itself.
 */
#include "render/glut_frame_host.h"

#include <GL/freeglut.h>

namespace render {

int GlutFrameHost::elapsedMs() { return glutGet(GLUT_ELAPSED_TIME); }

void GlutFrameHost::postRedisplay() { glutPostRedisplay(); }

}  // namespace render
