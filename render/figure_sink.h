#pragma once
// Where the figures send their drawing: immediate-mode OpenGL in the program, a recorder in the
// tests. The calls map one to one onto the GL calls of the same name, so a figure written against
// this interface issues exactly the GL call sequence it would issue directly.

namespace render {

// kTriangles is not drawn by the figures themselves: WideLineSink turns their lines into it.
enum class Primitive { kLines, kLineLoop, kTriangles };

class FigureSink {
 public:
  virtual ~FigureSink() = default;

  // glBegin / glEnd: every vertex between them belongs to one primitive. A sink is used by one
  // thread at a time.
  virtual void begin(Primitive primitive) = 0;
  virtual void end() = 0;

  // glColor4f: the colour of the following vertices, components 0..1.
  virtual void color(float red, float green, float blue, float alpha) = 0;

  // glVertex2f: one vertex in the current frame (pixels, origin at the window centre, y down).
  virtual void vertex(float x, float y) = 0;

  // glPushMatrix / glPopMatrix / glTranslatef / glScalef on the current matrix stack.
  virtual void pushMatrix() = 0;
  virtual void popMatrix() = 0;
  virtual void translate(float x, float y, float z) = 0;
  virtual void scale(float x, float y, float z) = 0;
};

}  // namespace render
