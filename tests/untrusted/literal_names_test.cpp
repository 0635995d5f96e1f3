// Names that look like URLs or protocol specs ("concat:a.wav|b.wav", "http://...",
// "subfile,...:a.wav") are plain file names: the file of that name is what plays, or what is
// refused, and the files or addresses the name spells out are never opened or contacted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>

#include "tests/support/manual_engine_fixture.h"
#include "tests/untrusted/loopback_listener.h"
#include "tests/untrusted/open_watch.h"

namespace untrusted_test {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kN = 4096;  // spectrum length
// Each file has its own length and tone (a spectrum bin), so what plays tells which file it is.
constexpr std::uint64_t kOwnFrames = 12'000;
constexpr int kOwnBin = 64;
constexpr std::uint64_t kAFrames = 20'000;
constexpr std::uint64_t kBFrames = 30'000;

std::vector<float> tone(std::uint64_t frames, int bin) {
  return test_support::makeSignal(frames, 1, [bin](std::uint64_t f, int) {
    return 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * bin * static_cast<double>(f) / kN));
  });
}

struct NameCase {
  const char* name;
  const char* path;  // relative to the test folder; {PORT} becomes the listener's port
};

// Test names in failure messages instead of the case's bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

const NameCase kNames[] = {
    {"ConcatOfTwoFiles", "concat:a.wav|b.wav"},
    {"SubfileOfAFile", "subfile,,start,0,end,0,,:a.wav"},
    {"FileScheme", "file:a.wav"},
    {"CacheOfAFile", "cache:a.wav"},
    {"AsyncOfAFile", "async:a.wav"},
    {"PipeOfStdin", "pipe:0"},
    // Folders "http:" and "127.0.0.1:PORT" hold the file; the name reads as a URL.
    {"HttpUrlOnLoopback", "http://127.0.0.1:{PORT}/a.wav"},
};

class LiteralNameTest : public test_support::ManualEngineTest,
                        public ::testing::WithParamInterface<NameCase> {
 protected:
  void SetUp() override {
    ManualEngineTest::SetUp();
    if (HasFatalFailure()) return;
    std::string path = GetParam().path;
    if (const auto at = path.find("{PORT}"); at != std::string::npos) {
      path.replace(at, 6, std::to_string(listener_.port()));
    }
    relative_ = fs::path(path);
    watched_ = relative_.lexically_normal().string();
    test_support::writeWavFloat(dir_ / "a.wav", kRate, 1, tone(kAFrames, 200));
    test_support::writeWavFloat(dir_ / "b.wav", kRate, 1, tone(kBFrames, 400));
    if (relative_.has_parent_path()) fs::create_directories(dir_.path() / relative_.parent_path());
    // Relative names as the engine gets them: a URL or protocol prefix only shows at the start.
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override {
    fs::current_path(previous_);
    ManualEngineTest::TearDown();
  }

  LoopbackListener listener_;
  fs::path relative_;
  std::string watched_;  // the name as the watch reports it
  fs::path previous_;
};

TEST_P(LiteralNameTest, PlaysItsOwnBytes) {
  test_support::writeWavFloat(relative_, kRate, 1, tone(kOwnFrames, kOwnBin));
  OpenWatch watch(dir_.path());

  const audio::Handle handle = engine.streamCreateFile(relative_, 0, 0, audio::kStreamDefault);
  ASSERT_NE(handle, 0u) << engine.errorGetCode();
  EXPECT_EQ(engine.channelGetLength(handle, audio::kPosByte), kOwnFrames * 2);

  play(handle);
  moveTo(kOwnFrames / 2);
  std::vector<float> spectrum(kN / 2);
  ASSERT_EQ(engine.channelGetData(handle, spectrum.data(), audio::kDataFft4096), 8192);
  const auto peak = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
  EXPECT_EQ(peak, kOwnBin);
  EXPECT_NEAR(spectrum[kOwnBin], 0.25f, 0.01f);  // 0.5 amplitude, Hann window halves it
  // Through the end: the decoder never goes on to another file.
  moveTo(kOwnFrames);
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), kOwnFrames * 2);

  EXPECT_EQ(watch.opened(), std::set<std::string>{watched_});
  EXPECT_EQ(listener_.contacts(), 0);
}

TEST_P(LiteralNameTest, JunkUnderTheNameIsRefusedAlone) {
  test_support::writeBytes(relative_, std::string(4000, 'x') + "not audio\n");
  OpenWatch watch(dir_.path());

  EXPECT_EQ(engine.streamCreateFile(relative_, 0, 0, audio::kStreamDefault), 0u);
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorFileFormat);
  EXPECT_EQ(watch.opened(), std::set<std::string>{watched_});
  EXPECT_EQ(listener_.contacts(), 0);
}

INSTANTIATE_TEST_SUITE_P(Untrusted, LiteralNameTest, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace untrusted_test
