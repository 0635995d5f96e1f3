// The default device on a real sound server. Runs inside scripts/with-test-env.sh (it sets
// PULSE_SERVER and RINGBEAT_TEST_SINK); skips elsewhere, except the no-server case.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <numbers>
#include <thread>
#include <vector>

#include "audio/engine.h"
#include "audio/pulse/output.h"
#include "tests/support/audio_test_files.h"

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;

bool haveTestServer() { return std::getenv("PULSE_SERVER") && std::getenv("RINGBEAT_TEST_SINK"); }

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Polls done every 20 ms for up to limitSeconds; true as soon as it holds.
template <class Done>
bool rbPoll(double limitSeconds, Done done) {
  const auto start = Clock::now();
  while (!done()) {
    if (secondsSince(start) > limitSeconds) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Sets an environment variable for the scope, restoring the old value after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (hadOld_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

std::filesystem::path writeTone(const TempDir& dir, double seconds) {
  const auto path = dir / "tone.wav";
  writeWav16(path, kRate, 2,
             makeSignal(static_cast<std::uint64_t>(seconds * kRate), 2, [](std::uint64_t f, int) {
               return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440.0 * f / kRate));
             }));
  return path;
}

// Samples the position every 20 ms until it reaches the length or the time limit passes.
// Returns the seconds from the first movement to the end (negative when it never ended), and
// checks that it never goes back.
double playToEnd(audio::Engine& engine, audio::Handle handle, double limitSeconds,
                 double* firstMoveSeconds = nullptr) {
  const std::uint64_t length = engine.channelGetLength(handle, audio::kPosByte);
  const auto start = Clock::now();
  std::uint64_t previous = 0;
  double firstMove = -1;
  while (secondsSince(start) < limitSeconds) {
    const std::uint64_t position = engine.channelGetPosition(handle, audio::kPosByte);
    EXPECT_NE(position, audio::kInvalidBytes);
    EXPECT_GE(position, previous) << "monotonic";
    EXPECT_LE(position, length);
    previous = position;
    if (position > 0 && firstMove < 0) firstMove = secondsSince(start);
    if (position == length) {
      if (firstMoveSeconds) *firstMoveSeconds = firstMove;
      return secondsSince(start) - firstMove;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

TEST(PulseOutput, NoServerFailsQuicklyWithDeviceCode) {
  audio::Engine engine;
  ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/ringbeat/pulse-native");
  const auto start = Clock::now();
  EXPECT_FALSE(engine.init(audio::makePulseOutput(), 44100, 0));
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorDevice);
  // Refused at once, not given up on after the 3 s connect timeout (nor an autospawned server).
  EXPECT_LT(secondsSince(start), 2.5);
  EXPECT_EQ(engine.streamCreateFile("/dev/null", 0, 0, 0), 0u);
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorNotStarted);
}

TEST(PulseOutput, PlaysInRealTimeToTheExactEnd) {
  audio::Engine engine;
  if (!haveTestServer()) GTEST_SKIP() << "needs the sound server of scripts/with-test-env.sh";
  TempDir dir;
  ASSERT_TRUE(engine.init(audio::makePulseOutput(), 44100, 0)) << engine.errorGetCode();
  const audio::Handle handle = engine.streamCreateFile(writeTone(dir, 2.0), 0, 0, 0);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), 0u) << "0 before play";
  ASSERT_TRUE(engine.channelPlay(handle, false)) << engine.errorGetCode();

  // Once the sink runs (the null sink takes a moment to start), position follows the wall
  // clock.
  const auto start = Clock::now();
  while (engine.channelBytes2Seconds(handle, engine.channelGetPosition(handle, 0)) < 0.25 &&
         secondsSince(start) < 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double s0 = engine.channelBytes2Seconds(handle, engine.channelGetPosition(handle, 0));
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const double s1 = engine.channelBytes2Seconds(handle, engine.channelGetPosition(handle, 0));
  EXPECT_NEAR(s1 - s0, secondsSince(t0), 0.08) << "heard time runs at the wall clock's pace";

  const double remaining = playToEnd(engine, handle, 6.0);
  EXPECT_GT(remaining, 0) << "reaches exactly the length";

  // A restart plays it again from the start on a new server stream.
  ASSERT_TRUE(engine.channelPlay(handle, true)) << engine.errorGetCode();
  EXPECT_LT(engine.channelGetPosition(handle, audio::kPosByte), engine.channelGetLength(handle, 0));
  EXPECT_GT(playToEnd(engine, handle, 6.0), 0) << "and ends again";
  EXPECT_TRUE(engine.free());
}

// What `pactl list sink-inputs` says of this process's streams.
std::string sinkInputsOfThisProcess() {
  const std::string command = "pactl list sink-inputs 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
  }
  const std::string pid = "application.process.id = \"" + std::to_string(getpid()) + "\"";
  // Blocks start with "Sink Input #"; keep the one naming our pid.
  std::string::size_type at = out.find(pid);
  if (at == std::string::npos) return "";
  const std::string::size_type begin = out.rfind("Sink Input #", at);
  const std::string::size_type end = out.find("Sink Input #", at);
  return out.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

TEST(PulseOutput, PauseCorksSeekMovesAndVolumeShowsInTheMixer) {
  if (!haveTestServer()) GTEST_SKIP() << "needs the sound server of scripts/with-test-env.sh";
  TempDir dir;
  audio::Engine engine;
  ASSERT_TRUE(engine.init(audio::makePulseOutput(), 44100, 0)) << engine.errorGetCode();
  const audio::Handle handle = engine.streamCreateFile(writeTone(dir, 8.0), 0, 0, 0);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(engine.channelPlay(handle, false)) << engine.errorGetCode();
  auto seconds = [&] { return engine.channelBytes2Seconds(handle, engine.channelGetPosition(handle, 0)); };
  const auto start = Clock::now();
  while (seconds() < 0.5 && secondsSince(start) < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  ASSERT_TRUE(engine.channelPause(handle));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server's answer
  const double paused = seconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_NEAR(seconds(), paused, 0.005) << "the position stands while paused";
  EXPECT_NE(sinkInputsOfThisProcess().find("Corked: yes"), std::string::npos) << sinkInputsOfThisProcess();

  ASSERT_TRUE(engine.channelPlay(handle, false));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_NEAR(seconds() - paused, 0.5, 0.1) << "and goes on from there";
  EXPECT_NE(sinkInputsOfThisProcess().find("Corked: no"), std::string::npos);

  // Each step shows as its own percentage, also on the stream a seek opens.
  for (const float volume : {0.35f, 0.3f}) {
    ASSERT_TRUE(engine.channelSetVolume(handle, volume));
    const std::string percent = " " + std::to_string(std::lround(volume * 100)) + "% ";
    EXPECT_TRUE(rbPoll(2.0, [&] { return sinkInputsOfThisProcess().find(percent) != std::string::npos; }))
        << percent << " in\n" << sinkInputsOfThisProcess();
  }
  ASSERT_TRUE(engine.channelSetPosition(handle, 5 * 44100 * 4, audio::kPosByte));
  const double afterSeek = seconds();  // the new stream may already play (a slow machine)
  EXPECT_GE(afterSeek, 5.0);
  EXPECT_LT(afterSeek, 5.1) << "the position reads the new place at once";
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_NEAR(seconds(), 5.4, 0.15) << "and plays on from it";
  EXPECT_TRUE(rbPoll(2.0, [&] { return sinkInputsOfThisProcess().find(" 30% ") != std::string::npos; }))
      << sinkInputsOfThisProcess();
  EXPECT_TRUE(engine.free());
}

// The output of a shell command.
std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
  }
  return out;
}

// Above 100 % only where the server says its sink amplifies: a decibel scale on its volume.
TEST(PulseOutput, LoudestVolumeIsWhatTheSinkAllows) {
  if (!haveTestServer()) GTEST_SKIP() << "needs the sound server of scripts/with-test-env.sh";
  TempDir dir;
  audio::Engine engine;
  ASSERT_TRUE(engine.init(audio::makePulseOutput(), 44100, 0)) << engine.errorGetCode();
  const audio::Handle handle = engine.streamCreateFile(writeTone(dir, 2.0), 0, 0, 0);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(engine.channelGetMaxVolume(handle), 1.0f) << "not playing: nothing said yet";
  ASSERT_TRUE(engine.channelPlay(handle, false)) << engine.errorGetCode();
  const std::string sinks = commandOutput("pactl list sinks 2>/dev/null");
  const auto named = sinks.find("Name: " + std::string(std::getenv("RINGBEAT_TEST_SINK")) + "\n");
  ASSERT_NE(named, std::string::npos) << sinks;
  const auto flags = sinks.find("Flags:", named);
  ASSERT_NE(flags, std::string::npos);
  const std::string flagLine = sinks.substr(flags, sinks.find('\n', flags) - flags);
  const float want = flagLine.find("DECIBEL_VOLUME") != std::string::npos ? audio::kMaxVolume : 1.0f;
  EXPECT_TRUE(rbPoll(2.0, [&] { return engine.channelGetMaxVolume(handle) == want; }))
      << flagLine << ": " << engine.channelGetMaxVolume(handle);
  EXPECT_TRUE(engine.free());
}

// The numbers of this process's sink inputs, as `pactl list sink-inputs` lists them.
std::vector<std::string> sinkInputNumbersOfThisProcess() {
  std::string out;
  if (FILE* pipe = popen("pactl list sink-inputs 2>/dev/null", "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
  }
  const std::string pid = "application.process.id = \"" + std::to_string(getpid()) + "\"";
  std::vector<std::string> numbers;
  for (auto at = out.find(pid); at != std::string::npos; at = out.find(pid, at + 1)) {
    const auto begin = out.rfind("Sink Input #", at) + 12;
    numbers.push_back(out.substr(begin, out.find('\n', begin) - begin));
  }
  return numbers;
}

TEST(PulseOutput, NextTrackGoesOnInTheSameServerStream) {
  if (!haveTestServer()) GTEST_SKIP() << "needs the sound server of scripts/with-test-env.sh";
  TempDir dir;
  auto tone = [&](const char* name, int rate, double seconds) {
    const auto path = dir / name;
    writeWav16(path, rate, 2, makeSignal(static_cast<std::uint64_t>(seconds * rate), 2, [&](std::uint64_t f, int) {
                 return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440.0 * f / rate));
               }));
    return path;
  };
  audio::Engine engine;
  ASSERT_TRUE(engine.init(audio::makePulseOutput(), 44100, 0)) << engine.errorGetCode();
  const audio::Handle first = engine.streamCreateFile(tone("a.wav", kRate, 1.0), 0, 0, 0);
  const audio::Handle next = engine.streamCreateFile(tone("b.wav", kRate, 1.0), 0, 0, 0);
  const audio::Handle otherRate = engine.streamCreateFile(tone("c.wav", 48000, 1.0), 0, 0, 0);
  ASSERT_TRUE(first && next && otherRate);

  EXPECT_FALSE(engine.channelSetNext(first, otherRate));
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorNotAvailable);
  EXPECT_FALSE(engine.channelSetNext(first, first));
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorBadArgument);
  ASSERT_TRUE(engine.channelSetNext(first, next)) << engine.errorGetCode();
  ASSERT_TRUE(engine.channelPlay(first, false));
  EXPECT_FALSE(engine.channelSetNext(otherRate, first)) << "a stream that plays cannot follow";
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorBadArgument);
  const std::vector<std::string> before = sinkInputNumbersOfThisProcess();
  ASSERT_EQ(before.size(), 1u);

  // Its end heard, the next one goes on in the same sink input, its position from its own
  // first frame heard.
  EXPECT_GT(playToEnd(engine, first, 5.0), 0);
  EXPECT_EQ(engine.channelGetPositionFrames(next), 0u) << "not playing until played";
  ASSERT_TRUE(engine.channelPlay(next, false)) << engine.errorGetCode();
  EXPECT_LT(engine.channelBytes2Seconds(next, engine.channelGetPosition(next, 0)), 0.1);
  EXPECT_TRUE(engine.streamFree(first));
  EXPECT_EQ(sinkInputNumbersOfThisProcess(), before);
  double firstMove = 0;
  const double played = playToEnd(engine, next, 5.0, &firstMove);
  EXPECT_NEAR(played, 1.0, 0.1) << "the whole track, at the clock's pace";
  EXPECT_LT(firstMove, 0.1) << "moving at once";
  audio::OutputGlitches glitches;
  ASSERT_TRUE(engine.channelGetOutputGlitches(next, &glitches));
  EXPECT_EQ(glitches.serverUnderruns, 0u);
  EXPECT_EQ(glitches.ringShort, 0u);
  EXPECT_TRUE(engine.free());
}

// A private server that the test kills mid-track; with a null sink `sinkName` unless it is
// empty (a server back without a sink).
class PrivateServer {
 public:
  explicit PrivateServer(const TempDir& dir, const std::string& sinkName = "killed")
      : socket_((dir / "native").string()) {
    const auto runtime = dir / "runtime";
    std::filesystem::create_directories(runtime);
    pid_ = fork();
    if (pid_ == 0) {
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      // Off every bus: on the environment's own a second daemon finds its name taken and quits.
      setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
      const std::string load = "--load=module-native-protocol-unix socket=" + socket_;
      const std::string sink = "--load=module-null-sink sink_name=" + sinkName;
      std::vector<const char*> args = {"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                                       "--disable-shm=yes", "--use-pid-file=no"};
      if (!sinkName.empty()) args.push_back(sink.c_str());
      args.push_back(load.c_str());
      args.push_back(nullptr);
      execvp("pulseaudio", const_cast<char* const*>(args.data()));
      _exit(127);
    }
    for (int i = 0; i < 200 && !std::filesystem::exists(socket_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ~PrivateServer() { kill(); }
  bool running() const { return pid_ > 0 && std::filesystem::exists(socket_); }
  std::string address() const { return "unix:" + socket_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    std::filesystem::remove(socket_);  // a server started after it waits for its own
  }
  // Loads a null sink named name on the running server; true when pactl did.
  bool addSink(const std::string& name) const {
    const std::string command = "PULSE_SERVER=" + address() +
                                " pactl load-module module-null-sink sink_name=" + name + " >/dev/null";
    return std::system(command.c_str()) == 0;
  }

 private:
  std::string socket_;
  pid_t pid_ = -1;
};

TEST(PulseOutput, ServerKilledMidTrackStillEndsOnTime) {
  audio::Engine engine;
  if (!haveTestServer()) GTEST_SKIP() << "needs the sound server of scripts/with-test-env.sh";
  TempDir dir;
  PrivateServer server(dir);
  ASSERT_TRUE(server.running());
  ScopedEnv address("PULSE_SERVER", server.address());
  ScopedEnv sink("PULSE_SINK", "killed");  // not the test environment's sink, if one is set
  ASSERT_TRUE(engine.init(audio::makePulseOutput(), 44100, 0)) << engine.errorGetCode();
  const audio::Handle handle = engine.streamCreateFile(writeTone(dir, 3.0), 0, 0, 0);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(engine.channelPlay(handle, false));
  const auto start = Clock::now();
  while (engine.channelBytes2Seconds(handle, engine.channelGetPosition(handle, 0)) < 1.0 &&
         secondsSince(start) < 6) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double heardAtKill = engine.channelBytes2Seconds(handle, engine.channelGetPosition(handle, 0));
  ASSERT_GE(heardAtKill, 1.0);
  server.kill();
  const double remaining = playToEnd(engine, handle, 5.0);
  ASSERT_GT(remaining, 0) << "the position reaches the length without the server";
  EXPECT_NEAR(remaining, 3.0 - heardAtKill, 0.25) << "and gets there at the track's pace";
  EXPECT_TRUE(engine.free());
}

// A server back without a sink refuses every new stream: each refusal is counted and tried
// again, on and on, until a sink appears; then playback resumes and the failures stop.
TEST(PulseOutput, ServerBackWithoutASinkIsRetriedUntilOneAppears) {
  audio::Engine engine;
  if (!haveTestServer()) GTEST_SKIP() << "needs the sound server of scripts/with-test-env.sh";
  TempDir dir;
  auto server = std::make_unique<PrivateServer>(dir);
  ASSERT_TRUE(server->running());
  ScopedEnv address("PULSE_SERVER", server->address());
  ScopedEnv sink("PULSE_SINK", "killed");
  ASSERT_TRUE(engine.init(audio::makePulseOutput(), 44100, 0)) << engine.errorGetCode();
  const audio::Handle handle = engine.streamCreateFile(writeTone(dir, 9.0), 0, 0, 0);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(engine.channelPlay(handle, false));
  const auto start = Clock::now();
  while (engine.channelGetPosition(handle, 0) == 0 && secondsSince(start) < 6) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto failures = [&engine, handle] {
    audio::OutputGlitches glitches;
    EXPECT_TRUE(engine.channelGetOutputGlitches(handle, &glitches));
    return glitches.streamFailures;
  };
  EXPECT_EQ(failures(), 0u) << "none while the server plays";

  server->kill();
  server = std::make_unique<PrivateServer>(dir, "");
  ASSERT_TRUE(server->running());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::uint64_t whileSinkless = failures();
  // The dropped stream, then about one refusal per retry interval.
  EXPECT_GE(whileSinkless, 3u);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_GT(failures(), whileSinkless) << "still retrying";

  ASSERT_TRUE(server->addSink("killed"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const std::uint64_t afterSink = failures();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(failures(), afterSink) << "no more failures once a stream plays on the sink";
  EXPECT_GT(playToEnd(engine, handle, 9.0), 0) << "and the track still reaches its end";
  EXPECT_TRUE(engine.free());
}

}  // namespace
}  // namespace test_support
