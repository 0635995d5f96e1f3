// Damaged files: truncated, corrupt in the middle, or lying about their size. Each is refused
// cleanly or plays to its end, as its case says, never crashing or hanging.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <thread>

#include "audio/engine_stats.h"
#include "tests/support/manual_engine_fixture.h"

namespace test_support {
namespace {

constexpr int kRate = 44100;

std::vector<float> tone(double seconds, int channels) {
  return makeSignal(static_cast<std::uint64_t>(seconds * kRate), channels, [](std::uint64_t f, int) {
    return static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440.0 * f / kRate));
  });
}

struct DamageCase {
  const char* name;
  const char* ffmpegArguments;  // empty: WAV written here
  const char* extension;
  // Returns the damaged bytes of a good file.
  std::function<std::string(std::string)> damage;
  bool plays;  // false: refused as not audio (kErrorFileFormat)
};

std::string cutAt(std::string bytes, double fraction) {
  bytes.resize(static_cast<std::size_t>(bytes.size() * fraction));
  return bytes;
}

std::string garbleMiddle(std::string bytes, std::size_t count) {
  std::mt19937 random(11);
  const std::size_t start = bytes.size() / 2;
  for (std::size_t i = start; i < start + count && i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(random());
  }
  return bytes;
}

// plays: the damage leaves audio to play; false for a cut that leaves no index or no frame.
const DamageCase kDamages[] = {
    {"TruncatedMp3", "-c:a libmp3lame", "mp3", [](std::string b) { return cutAt(b, 0.6); }, true},
    {"CorruptMiddleMp3", "-c:a libmp3lame", "mp3",
     [](std::string b) { return garbleMiddle(b, 3000); }, true},
    {"TruncatedWavHeaderClaimsMore", "", "wav", [](std::string b) { return cutAt(b, 0.5); }, true},
    {"CorruptMiddleFlac", "-c:a flac", "flac", [](std::string b) { return garbleMiddle(b, 5000); },
     true},
    {"TruncatedOgg", "-c:a libvorbis", "ogg", [](std::string b) { return cutAt(b, 0.7); }, true},
    {"CorruptMiddleOgg", "-c:a libvorbis", "ogg",
     [](std::string b) { return garbleMiddle(b, 2000); }, true},
    // ffmpeg writes the M4A index after the audio: the cut takes it away.
    {"TruncatedM4a", "-c:a aac", "m4a", [](std::string b) { return cutAt(b, 0.8); }, false},
    {"CorruptMiddleM4a", "-c:a aac", "m4a", [](std::string b) { return garbleMiddle(b, 4000); },
     true},
    {"CorruptMiddleOpus", "-c:a libopus", "opus",
     [](std::string b) { return garbleMiddle(b, 2000); }, true},
    {"TruncatedToHeader", "-c:a libmp3lame", "mp3", [](std::string b) { return cutAt(b, 0.01); },
     false},
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedFileTest : public ManualEngineTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFileTest, OpensOrFailsCleanlyAndPlaysToItsEnd) {
  const DamageCase& c = GetParam();
  const auto good = dir_ / (std::string("good.") + c.extension);
  writeWav16(dir_ / "source.wav", kRate, 2, tone(4.0, 2));
  if (*c.ffmpegArguments) {
    ASSERT_TRUE(ffmpegConvert(dir_ / "source.wav", c.ffmpegArguments, good));
  } else {
    std::filesystem::copy_file(dir_ / "source.wav", good);
  }
  const auto damaged = dir_ / (std::string("damaged.") + c.extension);
  writeBytes(damaged, c.damage(readBytes(good)));

  const audio::Handle handle = engine.streamCreateFile(damaged, 0, 0, audio::kStreamDefault);
  if (!c.plays) {
    EXPECT_EQ(handle, 0u) << "opened";
    EXPECT_EQ(engine.errorGetCode(), audio::kErrorFileFormat) << "a damaged file is not audio";
    return;
  }
  ASSERT_NE(handle, 0u) << "refused with code " << engine.errorGetCode();
  const std::uint64_t length = engine.channelGetLength(handle, audio::kPosByte);
  ASSERT_NE(length, audio::kInvalidBytes);
  audio::ChannelInfo info;
  ASSERT_TRUE(engine.channelGetInfo(handle, &info));
  rateHz_ = info.rateHz;
  play(handle);
  std::vector<float> bins(2048);
  float levels[audio::kMaxChannels];
  const std::uint64_t frames = length / 2 / static_cast<std::uint64_t>(info.channels);
  // Walk through the file in 0.1 s steps; every read answers.
  for (std::uint64_t frame = 0; frame <= frames + info.rateHz; frame += info.rateHz / 10) {
    moveTo(frame);
    ASSERT_NE(engine.channelGetPosition(handle, audio::kPosByte), audio::kInvalidBytes);
    ASSERT_EQ(engine.channelGetData(handle, bins.data(), audio::kDataFft4096), 8192);
    ASSERT_TRUE(engine.channelGetLevelEx(handle, levels, 0.05f, audio::kLevelRms));
    for (float bin : bins) ASSERT_TRUE(std::isfinite(bin));
  }
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), length) << "it reaches its end";
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedFileTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A corrupt stretch in the middle is skipped and the rest still plays: the end of the file
// is still sound, not silence.
TEST_F(ManualEngineTest, AudioAfterACorruptStretchStillPlays) {
  writeWav16(dir_ / "source.wav", kRate, 1, tone(4.0, 1));
  ASSERT_TRUE(ffmpegConvert(dir_ / "source.wav", "-c:a libmp3lame", dir_ / "good.mp3"));
  writeBytes(dir_ / "damaged.mp3", garbleMiddle(readBytes(dir_ / "good.mp3"), 3000));
  const audio::Handle handle = engine.streamCreateFile(dir_ / "damaged.mp3", 0, 0, 0);
  ASSERT_NE(handle, 0u);
  play(handle);
  moveTo(static_cast<std::uint64_t>(3.5 * kRate));
  float level = 0;
  ASSERT_TRUE(engine.channelGetLevelEx(handle, &level, 0.05f, audio::kLevelRms));
  EXPECT_NEAR(level, 0.5 / std::sqrt(2.0), 0.03);
}

// A WAV whose data chunk claims 4 GB: opening reads the header only and allocates nothing
// of that size; the stream is as long as the data that is really there.
TEST_F(ManualEngineTest, WavClaimingHugeDataChunkIsAsLongAsItsData) {
  writeWav16(dir_ / "huge.wav", kRate, 1, tone(1.0, 1));
  std::string bytes = readBytes(dir_ / "huge.wav");
  for (int i = 0; i < 4; ++i) bytes[40 + i] = '\xff';  // data chunk size
  for (int i = 0; i < 4; ++i) bytes[4 + i] = '\xff';   // RIFF size
  writeBytes(dir_ / "huge.wav", bytes);
  const audio::Handle handle = engine.streamCreateFile(dir_ / "huge.wav", 0, 0, 0);
  ASSERT_NE(handle, 0u) << audio::errorText(engine.errorGetCode());
  EXPECT_EQ(engine.channelGetLength(handle, audio::kPosByte), static_cast<std::uint64_t>(kRate) * 2);
}

}  // namespace
}  // namespace test_support
