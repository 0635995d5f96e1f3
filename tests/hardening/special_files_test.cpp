// Paths that are no regular audio file, or stop being one: refused at once with the file-open
// code (never a blocking open or read), or, for a file that changes under a playing stream,
// played to an end that still comes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/hardening/playback_check.h"

namespace hardening {
namespace {

namespace fs = std::filesystem;
constexpr auto kLimit = std::chrono::seconds(20);
constexpr int kNobody = 65534;

// A 16-bit stereo tone at 44.1 kHz, long enough that the decoder is still reading the file
// when the test changes it (its ring holds about four seconds).
std::vector<float> tone(std::uint64_t frames) {
  return test_support::makeSignal(frames, 2, [](std::uint64_t f, int) {
    return 0.25f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 440.0 * static_cast<double>(f) / 44100.0));
  });
}

struct SpecialCase {
  const char* label;
  // Makes the path under dir; may start something that lives until the case ends.
  std::function<fs::path(const fs::path& dir)> make;
};

const SpecialCase kRefusedCases[] = {
    {"Directory", [](const fs::path& dir) {
       fs::create_directory(dir / "folder.mp3");
       return dir / "folder.mp3";
     }},
    {"FifoWithoutWriter", [](const fs::path& dir) {
       mkfifo((dir / "pipe.wav").c_str(), 0644);
       return dir / "pipe.wav";
     }},
    {"FifoWithSilentWriter", [](const fs::path& dir) {
       // Held open for writing (O_RDWR never blocks on a FIFO) but never written: a reader
       // that waited for data would wait for ever. The descriptor ends with the process.
       mkfifo((dir / "held.mp3").c_str(), 0644);
       EXPECT_GE(::open((dir / "held.mp3").c_str(), O_RDWR | O_CLOEXEC), 0);
       return dir / "held.mp3";
     }},
    {"DevZero", [](const fs::path&) { return fs::path("/dev/zero"); }},
    {"DevNull", [](const fs::path&) { return fs::path("/dev/null"); }},
    {"DeletedBeforeOpening", [](const fs::path& dir) {
       test_support::writeWav16(dir / "gone.wav", 44100, 2, tone(4410));
       fs::remove(dir / "gone.wav");
       return dir / "gone.wav";
     }},
    {"DanglingSymlink", [](const fs::path& dir) {
       fs::create_symlink(dir / "nowhere.wav", dir / "link.wav");
       return dir / "link.wav";
     }},
    {"SymlinkLoop", [](const fs::path& dir) {
       fs::create_symlink(dir / "b.wav", dir / "a.wav");
       fs::create_symlink(dir / "a.wav", dir / "b.wav");
       return dir / "a.wav";
     }},
    {"EmptyPath", [](const fs::path&) { return fs::path(); }},
};

class RefusedPathTest : public PlayThroughTest, public ::testing::WithParamInterface<SpecialCase> {};

TEST_P(RefusedPathTest, RefusedAtOnceWithTheFileOpenCode) {
  const fs::path path = GetParam().make(dir_.path());
  Watchdog watchdog(GetParam().label, kLimit);
  EXPECT_EQ(engine.streamCreateFile(path, 0, 0, audio::kStreamDefault), 0u);
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorFileOpen)
      << audio::errorText(engine.errorGetCode());
}

INSTANTIATE_TEST_SUITE_P(Special, RefusedPathTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.label); });

using ChangingFileTest = PlayThroughTest;

// The error code that streamCreateFile gives the unprivileged user for path (the tests run as
// root, who may read anything): open_probe run through setpriv, a fresh process.
int codeAsNobody(const fs::path& path) {
  const std::string command = "setpriv --reuid=" + std::to_string(kNobody) + " --regid=" +
                              std::to_string(kNobody) + " --clear-groups " + RINGBEAT_OPEN_PROBE +
                              " '" + path.string() + "'";
  return test_support::runCommand(command);
}

TEST_F(ChangingFileTest, UnreadableToTheUserIsRefusedAndReadableBesideItOpens) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to another user";
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  test_support::writeWav16(dir_ / "private.wav", 44100, 2, tone(4410));
  test_support::writeWav16(dir_ / "shared.wav", 44100, 2, tone(4410));
  fs::permissions(dir_ / "private.wav", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(dir_ / "shared.wav", fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
  Watchdog watchdog("unreadable file", kLimit);
  EXPECT_EQ(codeAsNobody(dir_ / "private.wav"), audio::kErrorFileOpen);
  EXPECT_EQ(codeAsNobody(dir_ / "shared.wav"), audio::kOk);
}

TEST_F(ChangingFileTest, DeletedAfterOpeningPlaysToTheEnd) {
  constexpr std::uint64_t kFrames = 44100 * 8;
  test_support::writeWav16(dir_ / "track.wav", 44100, 2, tone(kFrames));
  const audio::Handle handle =
      engine.streamCreateFile(dir_ / "track.wav", 0, 0, audio::kStreamDefault);
  ASSERT_NE(handle, 0u);
  fs::remove(dir_ / "track.wav");
  Watchdog watchdog("deleted while playing", kLimit);
  const PlayReport report = playThrough(handle, true, {0.9});
  EXPECT_EQ(report.lengthFrames, kFrames);
  EXPECT_TRUE(report.reachedEnd);
  ASSERT_EQ(report.samples.size(), 1u);
  EXPECT_GT(report.samples[0].level, 0.1f) << "the tone near the end is lost";
}

TEST_F(ChangingFileTest, TruncatedWhilePlayingEndsWhereTheDataEnds) {
  // The decoder keeps about four seconds ahead; cut the file at six seconds once one has
  // played, so the decoder meets the new end of the file while the output is still behind it.
  constexpr std::uint64_t kFrames = 44100 * 20;
  constexpr std::uint64_t kCutFrame = 44100 * 6;
  test_support::writeWav16(dir_ / "track.wav", 44100, 2, tone(kFrames));
  const audio::Handle handle =
      engine.streamCreateFile(dir_ / "track.wav", 0, 0, audio::kStreamDefault);
  ASSERT_NE(handle, 0u);
  const std::uint64_t lengthBytes = engine.channelGetLength(handle, audio::kPosByte);
  ASSERT_EQ(lengthBytes, kFrames * 4);
  Watchdog watchdog("truncated while playing", kLimit);
  play(handle);
  moveTo(44100);
  ASSERT_EQ(::truncate((dir_ / "track.wav").c_str(), static_cast<off_t>(44 + kCutFrame * 4)), 0);

  // Everything before the cut is still there to play; the end comes at the cut (within one
  // step of the clock), and the position never goes back or above the length.
  std::uint64_t previous = 0;
  std::uint64_t endedAt = 0;
  for (std::uint64_t frame = 44100; frame <= kFrames + 44100 && endedAt == 0; frame += 4410) {
    moveTo(frame);
    const std::uint64_t position = engine.channelGetPosition(handle, audio::kPosByte);
    ASSERT_LE(position, lengthBytes);
    ASSERT_GE(position, previous);
    previous = position;
    if (position == lengthBytes) endedAt = frame;
  }
  EXPECT_GT(endedAt, 0u) << "the end never came";
  EXPECT_GE(endedAt, kCutFrame) << "ended before the end of the data";
  EXPECT_LE(endedAt, kCutFrame + 4410) << "played on past the end of the data";
}

}  // namespace
}  // namespace hardening
