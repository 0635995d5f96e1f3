// The offscreen context with --antialias 0 draws the live window's exact pixels: the same
// figures, inputs and frame, once in a freeglut window (read back from the X server) and once
// through EGL into a framebuffer object. Needs a display for the window (with-test-env.sh).

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "look/settings.h"
#include "look/settings_file.h"
#include "render/frame_composition.h"
#include "render/gl_figure_sink.h"
#include "render/pixel_projection.h"
#include "analysis/visual_session.h"
#include "window/callbacks.h"
#include "tests/support/direct_source.h"
#include "tests/support/window_readback.h"
#include "video/offscreen_gl.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A still picture: every spectrum value 0.2 except a ramp at the low end, tempo 0 so nothing
// turns, no stream so the loudness reads 0 in both. The rings end within 320 pixels of the
// centre, inside the frame: where a line crosses the frame's edge, the driver clips it against
// its own buffer, a window's being larger than the frame, and its last pixel may move by one.
// Each picture gets a fresh session with these values.
std::unique_ptr<analysis::VisualSession> stillSession() {
  static test_support::DirectSource source;
  auto session =
      std::make_unique<analysis::VisualSession>(source, analysis::AnalysisSession::Sleeper{});
  for (int i = 0; i < analysis::kSmoothedValues; ++i) {
    const float value = i < 64 ? i / 320.0f : 0.2f;
    session->analysis.displaySpectrum[static_cast<std::size_t>(i)].store(value);
  }
  return session;
}

// A settings file's look: another theme, a colour with an alpha over it, a figure left out.
render::Look themedLook() {
  const look::SettingsRead read = look::parseSettings(
      "[look]\ntheme=paper\n[colours]\npulse=#10C02040\nring1-high=#2080FF\n"
      "[figures]\ntriangle=false\n",
      "test.conf");
  EXPECT_TRUE(read.problems.empty());
  return look::lookFor(read.settings);
}

std::vector<unsigned char> windowPicture(const render::Look& look) {
  // Drawn until the test ends; the window keeps a reference to it.
  static std::unique_ptr<analysis::VisualSession> session = stillSession();
  static bool initialised = false;
  if (!initialised) {
    int argc = 1;
    char name[] = "offscreen_window_test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    initialised = true;
  }
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowPosition(200, 200);
  glutInitWindowSize(kWidth, kHeight);
  const int window = glutCreateWindow("");
  window::setWindowSession(*session, nullptr);
  window::setWindowLooks(&look, 1, 0);
  glutDisplayFunc(window::renderFrame);
  glutReshapeFunc(window::reshapeWindow);
  // Frames until the window shows one at its size (an expose may wipe the first ones).
  std::vector<unsigned char> rgb;
  for (int attempt = 0; attempt < 100; ++attempt) {
    glutMainLoopEvent();
    const window::WindowSize size = window::windowSize();
    if (size.width != kWidth || size.height != kHeight) continue;
    window::renderFrame();
    glFinish();
    rgb = test_support::readCurrentWindow(kWidth, kHeight);
    bool lit = false;
    for (unsigned char c : rgb) lit = lit || c != rgb[0];
    if (lit) break;
  }
  glutDestroyWindow(window);
  return rgb;
}

// RGB, top row first, as the window reads back.
std::vector<unsigned char> offscreenPicture(int samples, const render::Look& look) {
  std::string error;
  std::unique_ptr<video::OffscreenGl> gl =
      video::OffscreenGl::create(kWidth, kHeight, samples, &error);
  if (!gl) {
    ADD_FAILURE() << error;
    return {};
  }
  render::applyPixelProjection(kWidth, kHeight, kWidth, kHeight);
  const std::unique_ptr<analysis::VisualSession> session = stillSession();
  render::GlFigureSink sink;
  render::ManualFrameHost host(1000 / 60);
  std::vector<std::uint8_t> rgba(kWidth * kHeight * 4);
  // Several frames, as the window drew several before one showed: the picture is still.
  for (int k = 0; k < 3; ++k) {
    gl->beginFrame(look.background.red, look.background.green, look.background.blue,
                   look.background.alpha);
    session->composeFrame(sink, host.nextFrame(), kWidth, kHeight, look);
    gl->readFrame(rgba.data());
  }
  std::vector<unsigned char> rgb(kWidth * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t from = (static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 4;
      const std::size_t to = (static_cast<std::size_t>(y) * kWidth + x) * 3;
      for (int c = 0; c < 3; ++c) rgb[to + c] = rgba[from + c];
    }
  }
  return rgb;
}

long differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  long count = 0;
  for (std::size_t i = 0; i + 2 < a.size(); i += 3) {
    count += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
  }
  return count;
}

// The default look and a settings file's: the window and the offscreen frames agree on both.
TEST(OffscreenWindowTest, UnsampledFramesAreTheWindowsPixels) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (with-test-env.sh)";
  const render::Look looks[] = {render::Look{}, themedLook()};
  // Offscreen first: a thread with a window's context current cannot take an EGL one.
  std::vector<unsigned char> exact[2], smooth[2], window[2];
  for (int i = 0; i < 2; ++i) {
    exact[i] = offscreenPicture(0, looks[i]);
    smooth[i] = offscreenPicture(4, looks[i]);
  }
  for (int i = 0; i < 2; ++i) window[i] = windowPicture(looks[i]);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "default look" : "a settings file's look");
    ASSERT_EQ(window[i].size(), static_cast<std::size_t>(kWidth * kHeight * 3))
        << "could not read the window back";
    ASSERT_EQ(exact[i].size(), window[i].size());
    ASSERT_EQ(smooth[i].size(), window[i].size());
    long lit = 0;
    for (std::size_t p = 0; p + 2 < window[i].size(); p += 3) {
      lit += window[i][p] != window[i][0] || window[i][p + 1] != window[i][1] ||
             window[i][p + 2] != window[i][2];
    }
    EXPECT_GT(lit, 5000) << "the window shows almost nothing";
    EXPECT_EQ(differingPixels(window[i], exact[i]), 0);
    // Multisampled frames are smoothed: the same figures, other pixels.
    EXPECT_GT(differingPixels(window[i], smooth[i]), 1000);
  }
  // The look reached both: the pictures differ, and the settings' background shows.
  EXPECT_GT(differingPixels(window[0], window[1]), 5000);
  // The corner is background: paper's #F4F0E6.
  EXPECT_EQ(window[1][0], 0xF4);
  EXPECT_EQ(window[1][1], 0xF0);
  EXPECT_EQ(window[1][2], 0xE6);
}

}  // namespace
