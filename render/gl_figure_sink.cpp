#include "render/gl_figure_sink.h"

#include <GL/gl.h>

namespace render {

namespace {

GLenum glPrimitive(Primitive primitive) {
  switch (primitive) {
    case Primitive::kLineLoop: return GL_LINE_LOOP;
    case Primitive::kTriangles: return GL_TRIANGLES;
    case Primitive::kLines: break;
  }
  return GL_LINES;
}

}  // namespace

void GlFigureSink::begin(Primitive primitive) { glBegin(glPrimitive(primitive)); }

void GlFigureSink::end() { glEnd(); }

void GlFigureSink::color(float red, float green, float blue, float alpha) {
  glColor4f(red, green, blue, alpha);
}

void GlFigureSink::vertex(float x, float y) { glVertex2f(x, y); }

void GlFigureSink::pushMatrix() { glPushMatrix(); }

void GlFigureSink::popMatrix() { glPopMatrix(); }

void GlFigureSink::translate(float x, float y, float z) { glTranslatef(x, y, z); }

void GlFigureSink::scale(float x, float y, float z) { glScalef(x, y, z); }

}  // namespace render
