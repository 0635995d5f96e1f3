// The real engine over the generated corpus of broken and awkward files: each one is refused
// at stream creation, or it plays and its position reaches its length. Never a crash or a hang.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/hardening/playback_check.h"

namespace hardening {
namespace {

constexpr int kToneSeconds = 6;
constexpr std::uint64_t kFull = 44100 * kToneSeconds;     // frames of the 44.1 kHz tracks
constexpr std::uint64_t kFull48 = 48000 * kToneSeconds;   // Opus and the multichannel tracks
constexpr std::uint64_t kToneWavBytes = 44 + kFull * 4;   // tone.wav: 16-bit stereo
constexpr auto kCaseLimit = std::chrono::seconds(60);

// Shares of a track's frames, for the ranges of broken files.
constexpr std::uint64_t share(std::uint64_t frames, int percent) { return frames * percent / 100; }

// The corpus: made once per ctest run by the HardeningCorpus fixture (its folder is in
// RINGBEAT_BAD_CORPUS_DIR), or once for this program when it runs on its own.
const std::filesystem::path& corpusDir() {
  static const std::filesystem::path dir = [] {
    if (const char* made = std::getenv("RINGBEAT_BAD_CORPUS_DIR")) return std::filesystem::path(made);
    static const test_support::TempDir own;
    const std::string command = std::string("bash ") + RINGBEAT_BAD_CORPUS_SCRIPT + " '" +
                                own.path().string() + "' " + std::to_string(kToneSeconds);
    EXPECT_EQ(test_support::runCommand(command), 0) << "the corpus script failed";
    return own.path();
  }();
  return dir;
}

enum class Outcome { kPlays, kRefused, kEither };

struct FileCase {
  const char* label;  // gtest name
  const char* file;
  Outcome outcome;
  // When it plays: the range of the frame at which it ends (the length, or earlier where the
  // rest of the file is unreadable). Equal bounds: the length is exactly that.
  std::uint64_t minFrames = 0;
  std::uint64_t maxFrames = ~std::uint64_t{0};
  bool exactPosition = false;   // no damage: the position is the clock's frame until the end
  bool playsPastDamage = false; // still playing the tone at nine tenths of the length
  bool reference = false;       // the end's range comes from FFmpeg's decode of the file
  bool lostAsSilence = false;
  double toneHz = 440;          // the strongest tone heard (0: none expected)
  int refusal = 0;              // the code when refused; 0: any non-zero code
};

FileCase plays(const char* label, const char* file, std::uint64_t frames, bool exact = true) {
  return {label, file, Outcome::kPlays, frames, frames, exact};
}
// Plays, and ends where FFmpeg's own full decode of the file ends (within a few packets), or
// with lostAsSilence anywhere from there to the whole track's end.
FileCase likeReference(const char* label, const char* file, std::uint64_t full,
                       bool lostAsSilence) {
  FileCase c{label, file, Outcome::kPlays, 0, full, false};
  c.reference = true;
  c.lostAsSilence = lostAsSilence;
  return c;
}
FileCase refused(const char* label, const char* file, int code = 0) {
  FileCase c{label, file, Outcome::kRefused};
  c.refusal = code;
  return c;
}
FileCase either(const char* label, const char* file) {
  FileCase c{label, file, Outcome::kEither};
  c.toneHz = 0;
  return c;
}
FileCase withTone(FileCase c, double hz) {
  c.toneHz = hz;
  return c;
}
FileCase pastDamage(FileCase c) {
  c.playsPastDamage = true;
  return c;
}

const FileCase kCases[] = {
    // Not audio.
    refused("EmptyMp3", "empty.mp3", audio::kErrorFileFormat),
    refused("EmptyWav", "empty.wav", audio::kErrorFileFormat),
    refused("TextTxt", "text.txt", audio::kErrorFileFormat),
    refused("TextNamedMp3", "text.mp3", audio::kErrorFileFormat),
    either("RandomMp3", "random.mp3"),
    either("RandomWav", "random.wav"),
    either("RandomFlac", "random.flac"),
    either("RandomOgg", "random.ogg"),
    either("RandomShortMp3", "random-short.mp3"),
    // The good tracks the broken ones are made from.
    plays("ToneWav", "tone.wav", kFull),
    plays("ToneFlac", "tone.flac", kFull),
    plays("ToneMp3", "tone.mp3", kFull),
    plays("ToneOgg", "tone.ogg", kFull),
    plays("ToneOpus", "tone.opus", kFull48),
    // Truncated inside the header, just after it, half-way and by one byte.
    refused("TruncatedAt4Wav", "truncated-at-4.wav"),
    refused("TruncatedAt4Flac", "truncated-at-4.flac"),
    refused("TruncatedAt4Mp3", "truncated-at-4.mp3"),
    refused("TruncatedAt4Ogg", "truncated-at-4.ogg"),
    refused("TruncatedAt4Opus", "truncated-at-4.opus"),
    either("TruncatedAt40Wav", "truncated-at-40.wav"),
    either("TruncatedAt40Flac", "truncated-at-40.flac"),
    either("TruncatedAt40Mp3", "truncated-at-40.mp3"),
    either("TruncatedAt40Ogg", "truncated-at-40.ogg"),
    either("TruncatedAt40Opus", "truncated-at-40.opus"),
    // Half a file plays what the reference decoder gets from it; one byte short, nearly all.
    plays("TruncatedHalfWav", "truncated-half.wav", (kToneWavBytes / 2 - 44) / 4),
    likeReference("TruncatedHalfFlac", "truncated-half.flac", kFull, false),
    likeReference("TruncatedHalfMp3", "truncated-half.mp3", kFull, false),
    likeReference("TruncatedHalfOgg", "truncated-half.ogg", kFull, false),
    likeReference("TruncatedHalfOpus", "truncated-half.opus", kFull48, false),
    plays("TruncatedLastByteWav", "truncated-last-byte.wav", kFull - 1),
    likeReference("TruncatedLastByteFlac", "truncated-last-byte.flac", kFull, false),
    likeReference("TruncatedLastByteMp3", "truncated-last-byte.mp3", kFull, false),
    likeReference("TruncatedLastByteOgg", "truncated-last-byte.ogg", kFull, false),
    likeReference("TruncatedLastByteOpus", "truncated-last-byte.opus", kFull48, false),
    // Damaged in the middle: it plays on past the damage, to the tone near the end; lost
    // packets may stand in as silence, so it may end later than the reference, never later
    // than the whole track.
    pastDamage(plays("CorruptMiddleWav", "corrupt-middle.wav", kFull, false)),
    pastDamage(likeReference("CorruptMiddleFlac", "corrupt-middle.flac", kFull, true)),
    pastDamage(likeReference("CorruptMiddleMp3", "corrupt-middle.mp3", kFull, true)),
    pastDamage(likeReference("CorruptMiddleOgg", "corrupt-middle.ogg", kFull, true)),
    pastDamage(likeReference("CorruptMiddleOpus", "corrupt-middle.opus", kFull48, true)),
    // Garbage frames that decode beyond full scale; NaN and infinite float samples.
    either("CorruptMiddleShortMp3", "corrupt-middle-short.mp3"),
    plays("FloatNanInf", "float-nan-inf.wav", kFull),
    // WAV headers that claim more than the file holds, or next to nothing.
    plays("ClaimsTenTimesMore", "claims-ten-times-more.wav", kFull),
    plays("Claims4GiB", "claims-4gib.wav", kFull),
    withTone(either("ZeroFrames", "zero-frames.wav"), 0),
    withTone(plays("OneFrameWav", "one-frame.wav", 1), 0),
    withTone(plays("OneFrameFlac", "one-frame.flac", 1), 0),
    either("LessThanOneFrame", "less-than-one-frame.wav"),
    // Unusual but valid formats.
    plays("Mono", "mono.wav", kFull),
    plays("SixChannelsFlac", "six-channels.flac", kFull48),
    plays("SixChannelsOgg", "six-channels.ogg", kFull48),
    plays("EightChannelsWav", "eight-channels.wav", kFull48),
    plays("Rate8k", "rate-8k.wav", 8000 * kToneSeconds),
    plays("Rate192kWav", "rate-192k.wav", 192000 * kToneSeconds),
    plays("Rate192kFlac", "rate-192k.flac", 192000 * kToneSeconds),
    plays("PcmU8", "pcm-u8.wav", kFull),
    plays("PcmS24", "pcm-s24.wav", kFull),
    plays("PcmF32", "pcm-f32.wav", kFull),
    // Names that break careless quoting or text conversion.
    plays("NameWithSpaces", "with spaces in name.wav", kFull),
    plays("NameWithQuotes", "quotes ' and \" in name.mp3", kFull),
    plays("NameWithNewline", "new\nline.flac", kFull),
    plays("NameNotUtf8", "latin1-\xe9\xff-name.ogg", kFull),
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.file; }

class BadFileEngineTest : public PlayThroughTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(BadFileEngineTest, RefusedOrPlaysToItsEnd) {
  const FileCase& c = GetParam();
  const std::filesystem::path path = corpusDir() / c.file;
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << "the corpus lacks " << c.file;
  Watchdog watchdog(c.label, kCaseLimit);

  const audio::Handle handle = engine.streamCreateFile(path, 0, 0, audio::kStreamDefault);
  const int code = engine.errorGetCode();
  if (handle == 0) {
    EXPECT_NE(code, 0) << "creation failed without a code";
    EXPECT_NE(c.outcome, Outcome::kPlays) << "refused with code " << code << ": "
                                          << audio::errorText(code);
    if (c.refusal != 0) {
      EXPECT_EQ(code, c.refusal) << audio::errorText(code);
    }
    // The shell's play call on the failed handle leaves a non-zero code: the refusal path.
    EXPECT_FALSE(engine.channelPlay(handle, false));
    EXPECT_NE(engine.errorGetCode(), 0);
    return;
  }
  EXPECT_EQ(code, 0);
  ASSERT_NE(c.outcome, Outcome::kRefused) << "a file that should be refused was opened";

  // Tone checks at a quarter and at nine tenths of the length: the latter lies past any damage.
  const std::vector<double> sampleAt{0.25, 0.9};
  const PlayReport report = playThrough(handle, c.exactPosition, sampleAt);
  if (HasFailure()) return;  // the play-through said what broke
  EXPECT_TRUE(report.reachedEnd);
  if (c.reference) {
    // Tolerance: the play-through's checkpoint spacing and a few packets.
    const std::optional<std::uint64_t> reference = test_support::ffmpegDecodedFrames(path);
    ASSERT_TRUE(reference) << "the reference decoder failed on " << c.file;
    const std::uint64_t decoded = *reference;
    const std::uint64_t tolerance = report.lengthFrames / 200 + 8192;
    EXPECT_GE(report.endFrame + tolerance, decoded) << "ended before the reference decoder";
    if (!c.lostAsSilence) {
      EXPECT_LE(report.endFrame, decoded + tolerance) << "played on past the reference decoder";
    }
    EXPECT_LE(report.endFrame, c.maxFrames) << "played on past the whole track";
  } else if (c.outcome == Outcome::kPlays) {
    if (c.minFrames == c.maxFrames) {
      EXPECT_EQ(report.lengthFrames, c.minFrames);
    }
    EXPECT_GE(report.endFrame, c.minFrames) << "ended early";
    EXPECT_LE(report.endFrame, c.maxFrames) << "ended late";
  }
  ASSERT_EQ(report.samples.size(), sampleAt.size());
  if (c.playsPastDamage) {
    EXPECT_TRUE(report.samples[1].playing) << "stopped at the damage";
  }
  if (c.toneHz <= 0) return;
  // lavfi's sine has amplitude 1/8: RMS 0.088. Its bin shows that the rate is the file's.
  const int toneBin = static_cast<int>(c.toneHz * 4096 / report.rateHz + 0.5);
  const int otherBin = static_cast<int>(c.toneHz * 1.5 * 4096 / report.rateHz + 0.5);
  for (const PlayReport::Sample& sample : report.samples) {
    if (!sample.playing) continue;  // past an early end: nothing left to hear
    SCOPED_TRACE("at " + std::to_string(sample.at) + " of the length");
    EXPECT_GT(sample.level, 0.05f);
    EXPECT_TRUE(std::abs(sample.peakBin - toneBin) <= 2 || std::abs(sample.peakBin - otherBin) <= 2)
        << "strongest bin " << sample.peakBin << ", want about " << toneBin << " or " << otherBin;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, BadFileEngineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace hardening
