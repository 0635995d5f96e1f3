// Exact lengths per format: the frames written, for lossless formats, or else the ffmpeg command
// line's full decode; and what the engine's own decoder then delivers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "audio/engine_stats.h"
#include "tests/support/manual_engine_fixture.h"

namespace test_support {
namespace {

// Each case generates a two-tone signal, writes it as a 16-bit WAV, has ffmpeg encode it where
// needed, and opens the result in the engine. The expected frame count is the generated one for
// lossless formats, or else what a full ffmpeg decode yields. The test first compares the length
// the engine reports on opening, then plays past the end on the manual clock and compares the
// final position. Last, it waits for the decoder to finish and compares the frames it really
// delivered.
struct FormatCase {
  const char* name;
  const char* extension;
  const char* ffmpegArguments;  // empty: the generated WAV itself
  int rateHz;
  int channels;
  double seconds;
  bool lossless = false;  // every generated frame comes back: the length is known exactly
};

const FormatCase kFormats[] = {
    {"Wav16", "wav", "", 44100, 2, 3.3, true},
    {"Flac", "flac", "-c:a flac", 48000, 1, 2.7, true},
    {"Vorbis", "ogg", "-c:a libvorbis -q:a 3", 44100, 2, 3.1},
    {"Opus", "opus", "-c:a libopus -b:a 64k", 48000, 2, 2.9},
    {"Mp3WithXing", "mp3", "-c:a libmp3lame -b:a 128k", 44100, 2, 3.3},
    {"Mp3WithoutXing", "mp3", "-c:a libmp3lame -b:a 128k -write_xing 0", 44100, 2, 3.3},
    {"Mp3MonoVbrWithoutXing", "mp3", "-c:a libmp3lame -q:a 4 -write_xing 0", 22050, 1, 2.05},
    {"AacInM4a", "m4a", "-c:a aac -b:a 96k", 44100, 2, 3.2},
    {"AlacInM4a", "m4a", "-c:a alac", 44100, 2, 2.1, true},
    {"AacAdts", "aac", "-c:a aac -b:a 96k", 44100, 1, 2.5},
    {"WavPack", "wv", "-c:a wavpack", 32000, 2, 1.9, true},
    {"OpusInWebm", "webm", "-c:a libopus -b:a 48k", 48000, 1, 2.3},
    {"VorbisMonoInMka", "mka", "-c:a libvorbis", 22050, 1, 1.7},
    // Matroska rounds durations to milliseconds: the length must come from the packets.
    {"FlacInMka", "mka", "-c:a flac", 44100, 2, 2.37, true},
    {"PcmInMka", "mka", "-c:a pcm_s16le", 44100, 2, 2.37, true},
    {"Aiff", "aiff", "", 44100, 2, 1.5, true},
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class LengthTest : public ManualEngineTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(LengthTest, LengthIsWhatFullDecodingGives) {
  const FormatCase& c = GetParam();
  const auto frames = static_cast<std::uint64_t>(c.seconds * c.rateHz);
  const auto signal = makeSignal(frames, c.channels, [&](std::uint64_t f, int ch) {
    const double t = static_cast<double>(f) / c.rateHz;
    return static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * (220.0 + 110 * ch) * t) +
                              0.2 * std::sin(2 * std::numbers::pi * 3000.0 * t));
  });
  const auto source = dir_ / "source.wav";
  writeWav16(source, c.rateHz, c.channels, signal);
  auto file = dir_ / (std::string("encoded.") + c.extension);
  if (*c.ffmpegArguments == '\0' && std::string(c.extension) == "wav") {
    file = source;
  } else {
    ASSERT_TRUE(ffmpegConvert(source, c.ffmpegArguments, file));
  }
  const std::optional<std::uint64_t> ffmpegFrames = ffmpegDecodedFrames(file);
  ASSERT_TRUE(ffmpegFrames) << "ffmpeg could not decode " << file;
  if (c.lossless) {
    ASSERT_EQ(*ffmpegFrames, frames) << "the reference decode is not whole";
  }
  const std::uint64_t expectedFrames = c.lossless ? frames : *ffmpegFrames;
  ASSERT_GT(expectedFrames, 0u);

  const audio::Handle handle = engine.streamCreateFile(file, 0, 0, audio::kStreamDefault);
  ASSERT_NE(handle, 0u) << audio::errorText(engine.errorGetCode());
  audio::ChannelInfo info;
  ASSERT_TRUE(engine.channelGetInfo(handle, &info));
  EXPECT_EQ(info.channels, c.channels);
  const std::uint64_t lengthBytes = engine.channelGetLength(handle, audio::kPosByte);
  EXPECT_EQ(lengthBytes, expectedFrames * 2 * static_cast<std::uint64_t>(info.channels))
      << "engine frames " << lengthBytes / 2 / info.channels << ", ffmpeg frames " << expectedFrames;

  // Play it all on the manual clock: the decoder must produce exactly that many frames.
  rateHz_ = info.rateHz;
  play(handle);
  moveTo(expectedFrames + 1);
  EXPECT_EQ(engine.channelGetPosition(handle, audio::kPosByte), lengthBytes);
  audio::DecodeStats stats;
  for (int i = 0; i < 2000 && !stats.done; ++i) {
    ASSERT_TRUE(engine.channelGetDecodeStats(handle, &stats));
    if (!stats.done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(stats.done);
  EXPECT_EQ(stats.decodedFrames, expectedFrames);
}

INSTANTIATE_TEST_SUITE_P(Formats, LengthTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test_support
