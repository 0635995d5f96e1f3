// Several threads on one stream at once, free() under their feet, the steady clock, and the
// process ending with exit(0) while the engine's threads run.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "tests/support/manual_engine_fixture.h"

namespace test_support {
namespace {

constexpr int kRate = 44100;

TEST_F(ManualEngineTest, ConcurrentReadersThenFreeUnderThem) {
  const auto signal = makeSignal(kRate * 3, 2, [](std::uint64_t f, int c) {
    return static_cast<float>(std::sin(0.01 * static_cast<double>(f) * (c + 1)));
  });
  const audio::Handle handle = openFloatWav(kRate, 2, signal);
  play(handle);
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::atomic<int> unexpectedCodes{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      std::vector<float> bins(2048);
      float levels[audio::kMaxChannels];
      std::uint64_t previous = 0;
      while (!stop.load()) {
        const std::uint64_t position = engine.channelGetPosition(handle, audio::kPosByte);
        const bool ok = position != audio::kInvalidBytes &&
                        engine.channelGetData(handle, bins.data(), audio::kDataFft4096) == 8192 &&
                        engine.channelGetLevelEx(handle, levels, 0.05f, audio::kLevelRms);
        if (ok) {
          if (position < previous) failures.fetch_add(1);
          previous = position;
        } else {
          const int code = engine.errorGetCode();
          // Only the ways free() may answer.
          if (code != audio::kErrorNotStarted && code != audio::kErrorHandle) unexpectedCodes.fetch_add(1);
        }
      }
    });
  }
  for (std::uint64_t frame = 0; frame <= kRate * 3; frame += 441) moveTo(frame);
  ASSERT_TRUE(engine.free());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // readers now meet a freed engine
  stop.store(true);
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(failures.load(), 0) << "position went back for some thread";
  EXPECT_EQ(unexpectedCodes.load(), 0);
}

// Reader threads that come and go, one after another: each gets its own transform buffers and
// must free them when it ends (the leak checker of the sanitized build sees any that are not,
// as each new thread reuses the last one's stack).
TEST_F(ManualEngineTest, ShortLivedReadersEachGetTheSameSpectrum) {
  const auto signal = makeSignal(kRate, 1, [](std::uint64_t f, int) {
    return static_cast<float>(std::sin(0.05 * static_cast<double>(f)));
  });
  const audio::Handle handle = openFloatWav(kRate, 1, signal);
  play(handle);
  moveTo(kRate / 2);
  std::vector<float> expected(2048);
  ASSERT_EQ(engine.channelGetData(handle, expected.data(), audio::kDataFft4096), 8192u);
  for (int t = 0; t < 32; ++t) {
    std::vector<float> bins(2048);
    std::uint32_t bytes = 0;
    std::thread([&] { bytes = engine.channelGetData(handle, bins.data(), audio::kDataFft4096); })
        .join();
    ASSERT_EQ(bytes, 8192u) << "thread " << t;
    ASSERT_EQ(bins, expected) << "thread " << t;
  }
}

TEST(SilentDevice, SteadyClockPlaysInRealTime) {
  TempDir dir;
  audio::Engine engine;
  writeWav16(dir / "short.wav", kRate, 1, std::vector<float>(kRate / 2));
  ASSERT_TRUE(engine.init(audio::kSilentDevice, 44100, 0));
  const audio::Handle handle = engine.streamCreateFile(dir / "short.wav", 0, 0, 0);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(engine.channelPlay(handle, false));
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double heard = engine.channelBytes2Seconds(handle, engine.channelGetPosition(handle, 0));
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(heard, 0.19);
  EXPECT_LE(heard, elapsed + 0.01);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(engine.channelGetPosition(handle, 0), engine.channelGetLength(handle, 0));
  engine.free();
}

struct ExitCase {
  const char* name;
  const char* device;  // the probe's DEVICE argument
  bool needsServer;
  double seconds;  // shorter than the probe's 300 ms: the engine's threads have finished
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

class ExitWhilePlaying : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitWhilePlaying, ExitCodeIsZeroEveryTime) {
  if (GetParam().needsServer && !std::getenv("PULSE_SERVER")) {
    GTEST_SKIP() << "needs the sound server of scripts/with-test-env.sh";
  }
  TempDir dir;
  const auto frames = static_cast<std::uint64_t>(GetParam().seconds * kRate);
  writeWav16(dir / "tone.wav", kRate, 2, makeSignal(frames, 2, [](std::uint64_t f, int) {
               return static_cast<float>(0.2 * std::sin(0.05 * static_cast<double>(f)));
             }));
  for (int run = 0; run < 5; ++run) {
    const std::string command = std::string(AUDIO_EXIT_PROBE) + " " +
                                GetParam().device + " " + (dir / "tone.wav").string();
    EXPECT_EQ(runCommand(command), 0) << "run " << run;
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, ExitWhilePlaying,
                         ::testing::Values(ExitCase{"Silent", "0", false, 5.0},
                                           ExitCase{"SilentAfterTheEnd", "0", false, 0.1},
                                           ExitCase{"SoundServer", "server", true, 5.0},
                                           ExitCase{"SoundServerAfterTheEnd", "server", true, 0.1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test_support
