// The window callbacks on a real freeglut window and GL context (Xvfb + llvmpipe in the test
// environment). Skips without a display.

#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/visual_session.h"
#include "window/callbacks.h"
#include "tests/support/direct_source.h"
#include "tests/render/colour_spread.h"
#include "tests/support/window_readback.h"

namespace {

using render_test::ColourSpread;
using render_test::Picture;
using render_test::spreadOf;

// The session the window draws; the tests set its published values directly.
analysis::VisualSession& windowSession() {
  static test_support::DirectSource source;
  static analysis::VisualSession session(source, {});
  return session;
}
analysis::AnalysisSession& windowAnalysis() { return windowSession().analysis; }

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (with-test-env.sh)";
    openWindowOnce();
    // A fixed picture: rings 200..260 px, spokes 150..140 px, tempo 0 so nothing turns.
    for (auto& value : windowAnalysis().displaySpectrum) value.store(0.1f);
    windowAnalysis().currentBpm = 0;
    windowAnalysis().trackEnded = false;
  }

  static void openWindowOnce() {
    static bool opened = false;
    if (opened) return;
    opened = true;
    int argc = 1;
    char name[] = "window_gl_test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutInitWindowPosition(200, 200);
    glutInitWindowSize(1280, 720);
    glutCreateWindow("");
    window::setWindowSession(windowSession(), nullptr);
    glutDisplayFunc(window::renderFrame);
    glutReshapeFunc(window::reshapeWindow);
    resizeTo(1280, 720);
  }

  // Asks the window system for a new size and runs freeglut's events until the reshape
  // callback has seen it.
  static void resizeTo(int width, int height) {
    glutReshapeWindow(width, height);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool sized = false;
    while (std::chrono::steady_clock::now() < deadline) {
      glutMainLoopEvent();
      const window::WindowSize size = window::windowSize();
      if (size.width == width && size.height == height && glutGet(GLUT_WINDOW_WIDTH) == width &&
          glutGet(GLUT_WINDOW_HEIGHT) == height) {
        sized = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(sized) << "window did not reach " << width << " x " << height;
  }

  // Draws frames and reads back what the X server shows in the window.
  // A frame swapped before the server has exposed a freshly mapped or resized window is wiped
  // by the expose, so frames are drawn until something shows (at most a second's worth).
  static Picture frameOnScreen(int width, int height) {
    Picture picture{width, height, {}};
    for (int attempt = 0; attempt < 40; ++attempt) {
      glutMainLoopEvent();
      window::renderFrame();
      glFinish();
      picture.rgb = test_support::readCurrentWindow(width, height);
      if (std::any_of(picture.rgb.begin(), picture.rgb.end(), [](unsigned char c) { return c; })) {
        break;
      }
    }
    if (picture.rgb.empty()) ADD_FAILURE() << "could not read the window back";
    return picture;
  }

  static void expectPixelProjection(int width, int height) {
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, width, height}));
    GLint depth = 0, mode = 0, modelviewDepth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(depth, 1) << "exactly the projection on its stack";
    EXPECT_EQ(modelviewDepth, 1);
    EXPECT_EQ(mode, GL_PROJECTION);
    // glOrtho(0, width, height, 0, -1, 1): x to the right, y down, pixels.
    std::array<GLfloat, 16> m{};
    glGetFloatv(GL_PROJECTION_MATRIX, m.data());
    EXPECT_FLOAT_EQ(m[0], 2.0f / width);
    EXPECT_FLOAT_EQ(m[5], -2.0f / height);
    EXPECT_FLOAT_EQ(m[12], -1.0f);
    EXPECT_FLOAT_EQ(m[13], 1.0f);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  static void expectCentredPicture(int width, int height) {
    const Picture picture = frameOnScreen(width, height);
    if (picture.rgb.empty()) return;
    const double cx = width / 2.0, cy = height / 2.0;
    const ColourSpread pink = spreadOf(picture, render_test::kPulsePink, cx, cy);
    EXPECT_GT(pink.count, 300) << "pulse circle missing";
    EXPECT_NEAR(pink.centreX, cx, 1.5);
    EXPECT_NEAR(pink.centreY, cy, 1.5);
    EXPECT_GT(pink.minRadius, 138.0);
    EXPECT_LT(pink.maxRadius, 152.0);

    const ColourSpread orange = spreadOf(picture, render_test::kRingOrange, cx, cy);
    EXPECT_GT(orange.count, 3000) << "rings missing";
    EXPECT_NEAR(orange.centreX, cx, 3.0);
    EXPECT_NEAR(orange.centreY, cy, 3.0);
    EXPECT_GT(orange.minRadius, 197.0);
    EXPECT_LT(orange.maxRadius, 263.0);

    // The triangle at angle 0: a blue line from the centre to 199 px right of it.
    const ColourSpread blue = spreadOf(picture, render_test::kTriangleBlue, cx, cy);
    EXPECT_GT(blue.count, 150);
    EXPECT_NEAR(blue.centreX, cx + 100, 3.0);
    EXPECT_NEAR(blue.centreY, cy, 1.5);
  }
};

TEST_F(WindowTest, ManyFramesLeaveOnlyTheProjectionOnItsStack) {
  for (int frame = 0; frame < 60; ++frame) window::renderFrame();
  expectPixelProjection(1280, 720);
}

TEST_F(WindowTest, FiguresSitAroundTheWindowCentreAtPixelSize) {
  expectCentredPicture(1280, 720);
}

TEST_F(WindowTest, AfterAResizeTheProjectionFollowsAndFiguresKeepTheirSize) {
  resizeTo(800, 600);
  for (int frame = 0; frame < 5; ++frame) window::renderFrame();
  expectPixelProjection(800, 600);
  expectCentredPicture(800, 600);
  resizeTo(1280, 720);
  expectPixelProjection(1280, 720);
}

TEST_F(WindowTest, AFrameTakesAtLeastTheTwentyMsSleep) {
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < 10; ++frame) window::renderFrame();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

// Lit pixels (any component above 8) between two radii around the window's centre, in each
// quadrant (right-below, left-below, left-above, right-above).
std::array<int, 4> litBetween(const Picture& picture, double fromRadius, double toRadius) {
  std::array<int, 4> lit{};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const double dx = x + 0.5 - picture.width / 2.0, dy = y + 0.5 - picture.height / 2.0;
      const double r = std::hypot(dx, dy);
      if (r < fromRadius || r >= toRadius) continue;
      const unsigned char* p = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
      if (p[0] > 8 || p[1] > 8 || p[2] > 8) ++lit[dy >= 0 ? (dx >= 0 ? 0 : 1) : (dx >= 0 ? 3 : 2)];
    }
  }
  return lit;
}

// The look's glow: light about the rings beyond their ends (260 px), none there without it,
// the lines themselves still drawn, and GL's state as the frames found it.
TEST_F(WindowTest, AGlowingLookLightsAroundTheLinesAndLeavesTheStateAsItWas) {
  static render::Look glowing;
  glowing.glow = 1.0f;
  glowing.glowRadius = 12.0f;
  const Picture plain = frameOnScreen(1280, 720);
  window::setWindowLooks(&glowing, 1, 0);
  const Picture glow = frameOnScreen(1280, 720);
  for (int frame = 0; frame < 5; ++frame) window::renderFrame();
  expectPixelProjection(1280, 720);
  window::setWindowLooks(nullptr, 0, 0);
  if (plain.rgb.empty() || glow.rgb.empty()) return;
  // All round: the light's outer edge is drawn on every side.
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    SCOPED_TRACE(quadrant);
    EXPECT_EQ(litBetween(plain, 264, 276)[quadrant], 0);
    EXPECT_GT(litBetween(glow, 264, 276)[quadrant], 500) << "no light beyond the rings' ends";
  }
  EXPECT_GT(spreadOf(glow, render_test::kRingOrange, 640, 360, 40).count, 1000) << "the lines lost";
  // The figures are symmetric here, and so is their light: it ends as far out on every side
  // (none of it cut off).
  int left = glow.width, right = -1, top = glow.height, bottom = -1;
  for (int y = 0; y < glow.height; ++y) {
    for (int x = 0; x < glow.width; ++x) {
      const unsigned char* p = &glow.rgb[(static_cast<std::size_t>(y) * glow.width + x) * 3];
      if (p[0] <= 2 && p[1] <= 2 && p[2] <= 2) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  EXPECT_GT(right - 640, 270) << "the light ends at the lines";
  EXPECT_NEAR(right - 640, 639 - left, 3);
  EXPECT_NEAR(bottom - 360, 359 - top, 3);
}

// gain=auto: the rings of a quiet track lengthen as the window hears it (the follower eases in
// over 3 s); without it they keep their length.
TEST_F(WindowTest, AutomaticGainLengthensAQuietTracksRingsAsItIsHeard) {
  struct QuietLevels final : window::LevelSource {
    void readLevels(float* levels, float) override { levels[0] = 0.1f; }  // about -17.7 LUFS
  };
  static QuietLevels quiet;
  static render::Look levelled;
  levelled.autoGain = true;
  window::setWindowSession(windowSession(), &quiet);
  const auto reach = [](const render::Look* look) {
    window::setWindowLooks(look, look ? 1 : 0, 0);
    return spreadOf(frameOnScreen(1280, 720), render_test::kRingOrange, 640, 360).maxRadius;
  };
  const double before = reach(nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  while (std::chrono::steady_clock::now() < until) window::renderFrame();
  const double plain = reach(nullptr);
  const double levelledReach = reach(&levelled);
  window::setWindowLooks(nullptr, 0, 0);
  window::setWindowSession(windowSession(), nullptr);
  EXPECT_LT(before, 263.0);
  EXPECT_LT(plain, 263.0) << "the gain is the look's, off by default";
  EXPECT_GT(levelledReach, 290.0) << "a quiet track's rings not lengthened";
}

// The lyrics at the position the host's time gives, in the room the figures leave of the
// window's shape now: below the ring in a wide window, above it in a tall one (the boxes
// follow a resize); none outside the line's time.
TEST_F(WindowTest, LyricsFollowTheirTimeAndTheWindowsShape) {
  struct FixedTime final : window::TrackTimeSource {
    std::int64_t ms = 0;
    std::int64_t positionMs() override { return ms; }
  };
  static FixedTime time;
  std::vector<lyrics::TimedLine> lines(1);
  lines[0].startMs = 1000;
  lines[0].endMs = 2000;
  lines[0].text = "HELLO";
  window::setWindowLyrics(lines, &time);
  // The rows of pure white (the line's fill), first and last; -1 when none.
  const auto whiteRows = [](const Picture& picture) {
    int first = -1, last = -1;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const unsigned char* p = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
        if (p[0] != 255 || p[1] != 255 || p[2] != 255) continue;
        if (first < 0) first = y;
        last = y;
      }
    }
    return std::pair{first, last};
  };
  time.ms = 500;
  EXPECT_EQ(whiteRows(frameOnScreen(1280, 720)).first, -1) << "before its time";
  time.ms = 1500;
  const auto wide = whiteRows(frameOnScreen(1280, 720));
  EXPECT_GT(wide.first, 360 + 200) << "below the ring";
  resizeTo(600, 800);  // within the test screen, which the readback needs
  const auto tall = whiteRows(frameOnScreen(600, 800));
  EXPECT_GE(tall.first, 0);
  EXPECT_LT(tall.second, 400 - 200) << "above the ring";
  time.ms = 2000;
  EXPECT_EQ(whiteRows(frameOnScreen(600, 800)).first, -1) << "after its time";
  window::setWindowLyrics({}, nullptr);
  resizeTo(1280, 720);
}

// The main loop ends with freeglut's own exit(0) once the worker has asked, whether it asked
// before the window existed or while frames were being drawn.
TEST_F(WindowTest, AnExitRequestLeavesTheMainLoopWithExitCodeZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int requestAfterMs : {-1, 300}) {
    SCOPED_TRACE(testing::Message() << "request after " << requestAfterMs << " ms");
    EXPECT_EXIT(
        {
          alarm(10);  // a loop that never leaves dies by SIGALRM instead of hanging
          if (requestAfterMs < 0) {
            windowAnalysis().trackEnded = true;
          } else {
            std::thread([requestAfterMs] {
              std::this_thread::sleep_for(std::chrono::milliseconds(requestAfterMs));
              windowAnalysis().trackEnded = true;
            }).detach();
          }
          glutMainLoop();
          std::_Exit(3);  // the loop returned instead of ending the process
        },
        testing::ExitedWithCode(0), "");
  }
}

}  // namespace
