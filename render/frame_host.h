#pragma once
// What the timing steps need from the window library: its clock and the redisplay request.
// freeglut in the program, a scripted clock in the tests.

namespace render {

class FrameHost {
 public:
  virtual ~FrameHost() = default;

  // Milliseconds since the window library was initialised (glutGet(GLUT_ELAPSED_TIME)).
  virtual int elapsedMs() = 0;

  // Asks for one more frame; several requests within a frame give one frame (glutPostRedisplay).
  virtual void postRedisplay() = 0;
};

}  // namespace render
