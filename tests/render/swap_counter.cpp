// Preloaded into the real program by frame_rate_test.sh: counts the frames it shows. Every
// glXSwapBuffers call is timed (CLOCK_MONOTONIC) and passed on to the real one; at exit the
// times, one a line in microseconds, go to the file named by RB_SWAP_LOG. Frames past the
// capacity are counted but not timed.
#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <GL/glx.h>

namespace {

constexpr int kCapacity = 1 << 16;  // over 20 minutes at 50 frames a second
std::int64_t swapTimesUs[kCapacity];
std::atomic<int> swaps{0};

std::int64_t nowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

__attribute__((destructor)) void writeLog() {
  const char* path = std::getenv("RB_SWAP_LOG");
  if (!path) return;
  FILE* out = std::fopen(path, "w");
  if (!out) return;
  const int n = swaps.load();
  for (int i = 0; i < n && i < kCapacity; ++i) {
    std::fprintf(out, "%lld\n", static_cast<long long>(swapTimesUs[i]));
  }
  std::fclose(out);
}

}  // namespace

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
  using Real = void (*)(Display*, GLXDrawable);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  const int i = swaps.fetch_add(1);
  if (i < kCapacity) swapTimesUs[i] = nowUs();
  if (real) real(display, drawable);
}
