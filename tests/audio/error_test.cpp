// Error codes: each failure leaves its own code, success leaves 0, and codes are per thread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "audio/audio_decoder.h"
#include "audio/track_file.h"
#include "tests/support/manual_engine_fixture.h"

namespace test_support {
namespace {

TEST(EngineLifecycle, CallsBeforeInitAndTwiceInitFail) {
  audio::Engine engine;
  EXPECT_EQ(engine.streamCreateFile("/nonexistent.wav", 0, 0, 0), 0u);
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorNotStarted);
  EXPECT_FALSE(engine.channelPlay(1, false));
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorNotStarted);
  EXPECT_EQ(engine.channelGetPosition(1, audio::kPosByte), audio::kInvalidBytes);
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorNotStarted);
  EXPECT_FALSE(engine.free());
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorNotStarted);

  for (int device : {1, 7, -2}) {
    EXPECT_FALSE(engine.init(device, 44100, 0));
    EXPECT_EQ(engine.errorGetCode(), audio::kErrorDevice) << "device " << device;
  }
  EXPECT_FALSE(engine.init(audio::kSilentDevice, 44100, 1));
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorBadArgument);

  ASSERT_TRUE(engine.init(audio::kSilentDevice, 44100, 0));
  EXPECT_EQ(engine.errorGetCode(), audio::kOk);
  EXPECT_FALSE(engine.init(audio::kSilentDevice, 44100, 0));
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorAlreadyStarted);
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorAlreadyStarted) << "reading keeps the code";
  EXPECT_TRUE(engine.free());
  EXPECT_EQ(engine.errorGetCode(), audio::kOk);
}

TEST(EngineLifecycle, CodesArePerThread) {
  audio::Engine engine;
  ASSERT_TRUE(engine.init(audio::kSilentDevice, 44100, 0));
  EXPECT_FALSE(engine.channelPlay(0, false));
  int otherThreadCode = -1;
  std::thread([&] {
    otherThreadCode = engine.errorGetCode();  // nothing called here yet
    engine.init(audio::kSilentDevice, 44100, 0);
  }).join();
  EXPECT_EQ(otherThreadCode, audio::kOk);
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorHandle);
  engine.free();
}

// Two engines in one process share nothing: each its own device, handles and clock.
TEST_F(ManualEngineTest, EnginesShareNoHandlesDeviceOrClock) {
  const audio::Handle handle = openFloatWav(44100, 1, std::vector<float>(44100));
  play(handle);
  audio::Engine other(audio::Clock::kManual);
  EXPECT_EQ(other.channelGetPosition(handle, audio::kPosByte), audio::kInvalidBytes);
  EXPECT_EQ(other.errorGetCode(), audio::kErrorNotStarted) << "not started by the first";
  ASSERT_TRUE(other.init(audio::kSilentDevice, 44100, 0)) << "though the first runs";
  EXPECT_EQ(other.channelGetPosition(handle, audio::kPosByte), audio::kInvalidBytes);
  EXPECT_EQ(other.errorGetCode(), audio::kErrorHandle) << "the first's handle is not the second's";
  const audio::Handle otherHandle = other.streamCreateFile(dir_ / "signal.wav", 0, 0, 0);
  ASSERT_NE(otherHandle, 0u);
  ASSERT_TRUE(other.channelPlay(otherHandle, false));

  moveTo(1000);
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), 2000u);
  EXPECT_EQ(other.channelGetPosition(otherHandle, audio::kPosByte), 0u) << "its clock stood";
  other.advanceClock(std::chrono::milliseconds(100));
  EXPECT_EQ(other.channelGetPosition(otherHandle, audio::kPosByte), 2u * 4410);
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), 2000u);

  ASSERT_TRUE(other.free());
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), 2000u) << "the first still plays";
}

// Each code has a text of its own, and none reads as the text of a value that is no code.
TEST(EngineLifecycle, ErrorTextNamesEveryCode) {
  std::map<std::string, int> codeOfText{{audio::errorText(-1), -1}};
  for (int code = audio::kOk; code <= audio::kErrorNotAvailable; ++code) {
    const auto [seen, fresh] = codeOfText.emplace(audio::errorText(code), code);
    EXPECT_TRUE(fresh) << "codes " << seen->second << " and " << code << " share the text '"
                       << seen->first << "'";
  }
  EXPECT_STREQ(audio::errorText(audio::kErrorNotAvailable + 1), audio::errorText(-1));
}

struct BadFileCase {
  const char* name;
  // Runs inside the test with that test's own directory, not when the table is built. An empty
  // path means that the case cannot be set up here, and the test skips.
  std::function<std::filesystem::path(const TempDir&)> make;
  int expectedCode;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from the fixture.
class BadFileTest : public ManualEngineTest, public ::testing::WithParamInterface<BadFileCase> {};

// What cannot be opened as a file expects kErrorFileOpen; what opens but holds no audio expects
// kErrorFileFormat.
const BadFileCase kBadFiles[] = {
    {"Missing", [](const TempDir& d) { return d / "missing.wav"; }, audio::kErrorFileOpen},
    {"Directory", [](const TempDir& d) { return d.path(); }, audio::kErrorFileOpen},
    {"Fifo",
     [](const TempDir& d) {
       const auto path = d / "pipe.mp3";
       // Opening a pipe for reading normally blocks until a writer appears, and none ever does
       // here. The engine has to refuse it without waiting, or the test hangs.
       mkfifo(path.c_str(), 0600);
       return path;
     },
     audio::kErrorFileOpen},
    {"Unreadable",
     [](const TempDir& d) {
       const auto path = d / "locked.wav";
       // The content is a valid WAV, so the permissions are the only reason left for a failure. It
       // must be written before chmod takes the access away.
       writeWav16(path, 44100, 1, std::vector<float>(100));
       chmod(path.c_str(), 0);
       // Root reads it anyway; then it is simply a good file and the case does not apply.
       return access(path.c_str(), R_OK) == 0 ? std::filesystem::path() : path;
     },
     audio::kErrorFileOpen},
    {"Empty",
     [](const TempDir& d) {
       writeBytes(d / "empty.mp3", "");
       return d / "empty.mp3";
     },
     audio::kErrorFileFormat},
    {"TextNamedMp3",
     [](const TempDir& d) {
       writeBytes(d / "notes.mp3", "These are my notes, not music.\nLine two.\n");
       return d / "notes.mp3";
     },
     audio::kErrorFileFormat},
    {"HeaderOnlyGarbage",
     [](const TempDir& d) {
       // The explicit length 16 is needed because the literal contains zero bytes, at which a
       // plain string constructor would stop. The 0xff bytes then stand where the size and fields
       // of the format chunk belong.
       writeBytes(d / "bad.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(40, '\xff'));
       return d / "bad.wav";
     },
     audio::kErrorFileFormat},
};

TEST_P(BadFileTest, CreationFailsWithTheRightCode) {
  const auto path = GetParam().make(dir_);
  if (path.empty()) GTEST_SKIP() << "running as root: permissions do not stop reading";
  EXPECT_EQ(engine.streamCreateFile(path, 0, 0, audio::kStreamDefault), 0u);
  EXPECT_EQ(engine.errorGetCode(), GetParam().expectedCode) << audio::errorText(engine.errorGetCode());
  EXPECT_FALSE(engine.channelPlay(0, false)) << "the app plays the 0 handle next";
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorHandle);
}

// The case names become test name suffixes, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManualEngineTest, BadArgumentsAndHandles) {
  const audio::Handle handle = openFloatWav(44100, 2, std::vector<float>(2 * 44100));
  float buffer[2048];
  struct Call {
    const char* what;
    std::function<bool()> call;
    int code;
  };
  const Call calls[] = {
      {"offset", [&] { return engine.streamCreateFile(dir_ / "signal.wav", 1, 0, 0) != 0; },
       audio::kErrorBadArgument},
      {"length", [&] { return engine.streamCreateFile(dir_ / "signal.wav", 0, 10, 0) != 0; },
       audio::kErrorBadArgument},
      {"flags", [&] { return engine.streamCreateFile(dir_ / "signal.wav", 0, 0, 4) != 0; },
       audio::kErrorBadArgument},
      {"no track", [&] { return engine.streamCreateTrack(nullptr) != 0; }, audio::kErrorBadArgument},
      {"play 0", [&] { return engine.channelPlay(0, false); }, audio::kErrorHandle},
      {"play unknown", [&] { return engine.channelPlay(handle + 100, false); }, audio::kErrorHandle},
      {"position mode",
       [&] { return engine.channelGetPosition(handle, 1) != audio::kInvalidBytes; },
       audio::kErrorBadArgument},
      {"length unknown",
       [&] { return engine.channelGetLength(77777, audio::kPosByte) != audio::kInvalidBytes; },
       audio::kErrorHandle},
      {"data null", [&] { return engine.channelGetData(handle, nullptr, audio::kDataFft4096) >= 0; },
       audio::kErrorBadArgument},
      {"data mode", [&] { return engine.channelGetData(handle, buffer, 0x80000003) >= 0; },
       audio::kErrorBadArgument},
      {"data handle", [&] { return engine.channelGetData(0, buffer, audio::kDataFft4096) >= 0; },
       audio::kErrorHandle},
      {"level null", [&] { return engine.channelGetLevelEx(handle, nullptr, 0.05f, 4); },
       audio::kErrorBadArgument},
      {"level flags", [&] { return engine.channelGetLevelEx(handle, buffer, 0.05f, 0); },
       audio::kErrorBadArgument},
      {"level length", [&] { return engine.channelGetLevelEx(handle, buffer, 0.0f, 4); },
       audio::kErrorBadArgument},
      {"level too long", [&] { return engine.channelGetLevelEx(handle, buffer, 1.5f, 4); },
       audio::kErrorBadArgument},
      {"seconds handle", [&] { return engine.channelBytes2Seconds(0, 10) >= 0; }, audio::kErrorHandle},
      {"info null", [&] { return engine.channelGetInfo(handle, nullptr); }, audio::kErrorBadArgument},
  };
  for (const Call& c : calls) {
    buffer[0] = 123.0f;
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(engine.errorGetCode(), c.code) << c.what;
    EXPECT_EQ(buffer[0], 123.0f) << c.what << ": buffer untouched on failure";
    ASSERT_NE(engine.channelGetLength(handle, audio::kPosByte), audio::kInvalidBytes);
    EXPECT_EQ(engine.errorGetCode(), audio::kOk) << "success after " << c.what << " clears the code";
  }
}

// A track opened once by its host: the engine's stream on it is the file's stream, and the host
// still decodes it beside the stream.
TEST_F(ManualEngineTest, AStreamOnAnOpenedTrackIsTheFilesStream) {
  std::vector<float> signal(2 * 44100);
  for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = static_cast<float>((i * 37 % 200) / 400.0);
  const audio::Handle byPath = openFloatWav(44100, 2, signal);
  std::unique_ptr<audio::TrackFile> opened;
  ASSERT_EQ(audio::TrackFile::open(dir_ / "signal.wav", &opened), audio::kOk);
  const std::shared_ptr<const audio::TrackFile> track = std::move(opened);
  const audio::Handle byTrack = engine.streamCreateTrack(track);
  ASSERT_NE(byTrack, 0u) << engine.errorGetCode();
  EXPECT_EQ(engine.errorGetCode(), audio::kOk);
  EXPECT_EQ(engine.channelGetLength(byTrack, audio::kPosByte),
            engine.channelGetLength(byPath, audio::kPosByte));
  std::unique_ptr<audio::AudioDecoder> decoder;
  EXPECT_EQ(track->openDecoder(&decoder), audio::kOk) << "the host's own decoder beside the stream";
  ASSERT_TRUE(engine.channelPlay(byPath, false));
  ASSERT_TRUE(engine.channelPlay(byTrack, false));
  moveTo(20000);
  std::vector<float> fromPath(audio::kSpectrumBins), fromTrack(audio::kSpectrumBins);
  std::uint64_t pathAt = 0, trackAt = 0;
  ASSERT_TRUE(engine.channelGetSpectrum(byPath, fromPath.data(), &pathAt));
  ASSERT_TRUE(engine.channelGetSpectrum(byTrack, fromTrack.data(), &trackAt));
  EXPECT_EQ(trackAt, pathAt);
  EXPECT_EQ(fromTrack, fromPath);
  EXPECT_GT(*std::max_element(fromTrack.begin(), fromTrack.end()), 0.0f) << "a spectrum was read";
}

TEST_F(ManualEngineTest, HandlesDieWithFree) {
  const audio::Handle handle = openFloatWav(44100, 1, std::vector<float>(44100));
  play(handle);
  ASSERT_TRUE(engine.free());
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), audio::kInvalidBytes);
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorNotStarted);
  ASSERT_TRUE(engine.init(audio::kSilentDevice, 44100, 0));
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), audio::kInvalidBytes);
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorHandle) << "an old handle stays dead";
}

}  // namespace
}  // namespace test_support
