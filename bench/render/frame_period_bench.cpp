// The running loop's frame period on a real window (1280 x 720), the program's frame against an
// empty one (the same 20 ms sleep, clear and swap, nothing drawn), measured side by side in
// interleaved blocks so that both see the same machine load. Needs a display: run it inside
// scripts/with-test-env.sh. Usage: render_frame_period_bench [blocks] [framesPerBlock]

#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "beat/analysis_source.h"
#include "analysis/visual_session.h"
#include "window/callbacks.h"

namespace {

using Clock = std::chrono::steady_clock;

// kSilent draws every figure with zero-length ring lines and spokes: the cost of sending the
// vertices with almost nothing to rasterise.
enum class Mode { kEmpty, kSilent, kTypical, kHeavy };
constexpr Mode kModes[] = {Mode::kEmpty, Mode::kSilent, Mode::kTypical, Mode::kHeavy};
const char* modeName(Mode mode) {
  switch (mode) {
    case Mode::kEmpty: return "empty frame";
    case Mode::kSilent: return "figures, all-zero spectrum";
    case Mode::kTypical: return "figures, music-like spectrum";
    case Mode::kHeavy: return "figures, every line 180 px";
  }
  return "";
}

// A source that never ends and is never read: the bench sets the session's values itself.
class StillSource final : public beat::AnalysisSource {
 public:
  bool readSpectrum(beat::SpectrumFrame*) override { return false; }
  std::uint64_t positionFrames() override { return 0; }
  std::uint64_t lengthFrames() override { return 1; }
  int rateHz() override { return 44100; }
};

Mode currentMode = Mode::kEmpty;
Clock::time_point lastEntry;
bool haveLastEntry = false;
std::vector<double>* periodsMs = nullptr;
int framesLeft = 0;

void emptyFrame() {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glutSwapBuffers();
  glutPostRedisplay();
}

void timedFrame() {
  const auto now = Clock::now();
  if (haveLastEntry && periodsMs != nullptr) {
    periodsMs->push_back(std::chrono::duration<double, std::milli>(now - lastEntry).count());
  }
  lastEntry = now;
  haveLastEntry = true;
  --framesLeft;
  if (currentMode == Mode::kEmpty) {
    emptyFrame();
  } else {
    window::renderFrame();
  }
}

void setSpectrum(analysis::AnalysisSession& session, Mode mode) {
  for (int i = 0; i < analysis::kSmoothedValues; ++i) {
    float value = 0.0f;
    if (mode == Mode::kHeavy) value = 0.3f;
    if (mode == Mode::kTypical) {
      value = 0.08f * std::exp(-i / 150.0f) + 0.005f * static_cast<float>(i % 5);
    }
    session.displaySpectrum[static_cast<std::size_t>(i)].store(value, std::memory_order_relaxed);
  }
  session.currentBpm = mode == Mode::kEmpty ? 0 : 120;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  const int blocks = argc > 1 ? std::atoi(argv[1]) : 10;
  const int framesPerBlock = argc > 2 ? std::atoi(argv[2]) : 25;
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowPosition(200, 200);
  glutInitWindowSize(1280, 720);
  glutCreateWindow("");
  StillSource source;
  analysis::VisualSession session(source, {});
  window::setWindowSession(session, nullptr);
  glutDisplayFunc(timedFrame);
  glutReshapeFunc(window::reshapeWindow);

  std::vector<double> periods[std::size(kModes)];
  for (int block = 0; block < blocks; ++block) {
    for (std::size_t m = 0; m < std::size(kModes); ++m) {
      currentMode = kModes[m];
      setSpectrum(session.analysis, currentMode);
      // The period into the first frame of a block belongs to the previous mode: not kept.
      haveLastEntry = false;
      periodsMs = &periods[m];
      framesLeft = framesPerBlock + 1;
      while (framesLeft > 0) glutMainLoopEvent();
    }
  }

  std::printf("frame period at %d x %d, %d blocks of %d frames per mode, interleaved\n",
              glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT), blocks, framesPerBlock);
  const double emptyMedian = percentile(periods[0], 0.5);
  for (std::size_t m = 0; m < std::size(kModes); ++m) {
    const double median = percentile(periods[m], 0.5);
    std::printf("%-30s frames %4zu  median %6.2f ms  p10 %6.2f  p90 %6.2f  vs empty %+5.1f %%\n",
                modeName(kModes[m]), periods[m].size(), median, percentile(periods[m], 0.1),
                percentile(periods[m], 0.9), 100.0 * (median / emptyMedian - 1.0));
  }
  return 0;
}
