// Preloaded into the real program by the --listen tests: reads back every frame the program
// shows, just before it is swapped in, and writes one line per frame to the file named by
// RB_PULSE_LOG: the time of the swap (CLOCK_MONOTONIC, microseconds) and the pulse circle's
// outer radius around the window's centre, measured as picture_check measures a screenshot
// (colour_spread), or -1 when no pulse circle is drawn. Lines are flushed one by one, so a
// test reads them while the program runs and loses none when it is killed.
#include <dlfcn.h>
#include <time.h>

#include <GL/gl.h>
#include <GL/glx.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "tests/render/colour_spread.h"

namespace {

// The box read back, centred on the window's centre: wide enough for a circle swollen by a
// full-scale level (radius 250) and a little more.
constexpr int kBox = 640;

std::int64_t nowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

FILE* logFile() {
  static FILE* const file = [] {
    const char* path = std::getenv("RB_PULSE_LOG");
    return path ? std::fopen(path, "w") : nullptr;
  }();
  return file;
}

void logFrame() {
  FILE* out = logFile();
  if (!out) return;
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int width = viewport[2], height = viewport[3];
  const int x0 = width / 2 - kBox / 2, y0 = height / 2 - kBox / 2;
  render_test::Picture picture;
  picture.width = picture.height = kBox;
  picture.rgb.resize(static_cast<std::size_t>(kBox) * kBox * 3);
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x0, y0, kBox, kBox, GL_RGB, GL_UNSIGNED_BYTE, picture.rgb.data());
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  // GL's rows run bottom-up; the window's centre, (width/2, height/2) from the top-left, is
  // (kBox/2, kBox/2) in the box either way up to a pixel, and the radius does not care which.
  const render_test::ColourSpread pink =
      render_test::spreadOf(picture, render_test::kPulsePink, kBox / 2.0, kBox / 2.0);
  std::fprintf(out, "%lld %.1f\n", static_cast<long long>(nowUs()),
               pink.count > 200 ? pink.maxRadius : -1.0);
  std::fflush(out);
}

}  // namespace

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
  using Real = void (*)(Display*, GLXDrawable);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  logFrame();
  if (real) real(display, drawable);
}
