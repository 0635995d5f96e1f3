// The lyrics and subtitle parser: tables of good files with the spans they give, and of
// malformed ones with the exact FILE:LINE message; the file reader's own refusals.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lyrics/timed_text.h"
#include "lyrics/timed_text_file.h"

namespace {

using lyrics::kUntilTrackEndMs;
using lyrics::TimedLine;
using lyrics::TimedTextFormat;

std::string describe(const std::vector<TimedLine>& lines) {
  std::string out;
  for (const TimedLine& line : lines) {
    out += "{" + std::to_string(line.startMs) + ", " +
           (line.endMs == kUntilTrackEndMs ? std::string("end") : std::to_string(line.endMs)) +
           ", \"" + line.text + "\"";
    for (const lyrics::TimedWord& word : line.words) {
      out += " <" + std::to_string(word.startMs) + ">" +
             line.text.substr(word.begin, word.end - word.begin);
    }
    out += "} ";
  }
  return out;
}

struct GoodCase {
  const char* name;
  TimedTextFormat format;
  std::string text;
  std::vector<TimedLine> lines;
};

TEST(TimedText, GoodFilesGiveTheirLinesAndSpans) {
  const std::vector<GoodCase> cases = {
      {"lrc: each line until the next stamp, the last until the end", TimedTextFormat::kLrc,
       "[00:01.00]one\n[00:02.50]two\n[01:03.25]three\n",
       {{1000, 2500, "one"}, {2500, 63250, "two"}, {63250, kUntilTrackEndMs, "three"}}},
      {"lrc: stamp precisions", TimedTextFormat::kLrc,
       "[00:01]a\n[00:02.5]b\n[00:03.25]c\n[00:04.125]d\n",
       {{1000, 2500, "a"}, {2500, 3250, "b"}, {3250, 4125, "c"}, {4125, kUntilTrackEndMs, "d"}}},
      {"lrc: several stamps on one line, out of order, sorted", TimedTextFormat::kLrc,
       "[00:10.00][00:01.00]chorus\n[00:05.00]verse\n",
       {{1000, 5000, "chorus"}, {5000, 10000, "verse"}, {10000, kUntilTrackEndMs, "chorus"}}},
      {"lrc: ID tags ignored, CR LF, blank lines, spaces trimmed, BOM", TimedTextFormat::kLrc,
       "\xEF\xBB\xBF[ar:Someone]\r\n[ti:Song: a title]\r\n\r\n[length:03:10]\r\n  [00:01.00]  hi there  \r\n",
       {{1000, kUntilTrackEndMs, "hi there"}}},
      {"lrc: a positive offset shows lines earlier, never before 0", TimedTextFormat::kLrc,
       "[00:00.20]a\n[offset:+500]\n[00:02.00]b\n",
       {{0, 1500, "a"}, {1500, kUntilTrackEndMs, "b"}}},
      {"lrc: a negative offset later", TimedTextFormat::kLrc, "[offset:-250]\n[00:01.00]a\n",
       {{1250, kUntilTrackEndMs, "a"}}},
      {"lrc: an empty stamp only ends the line before", TimedTextFormat::kLrc,
       "[00:01.00]a\n[00:02.00]\n[00:04.00]b\n", {{1000, 2000, "a"}, {4000, kUntilTrackEndMs, "b"}}},
      {"lrc: one stamp for two lines shows both until the next", TimedTextFormat::kLrc,
       "[00:01.00]a\n[00:01.00]b\n[00:03.00]c\n",
       {{1000, 3000, "a"}, {1000, 3000, "b"}, {3000, kUntilTrackEndMs, "c"}}},
      {"lrc: any script", TimedTextFormat::kLrc,
       "[00:01.00]\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\n[00:02.00]\xE6\x98\xA5\xE3\x81\xAE\n",
       {{1000, 2000, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"}, {2000, kUntilTrackEndMs, "\xE6\x98\xA5\xE3\x81\xAE"}}},
      {"lrc: word stamps give the words and their times, taken out of the text",
       TimedTextFormat::kLrc, "[00:01.00]<00:01.00>Hello <00:01.50>dear  <00:02.25>world<00:02.90>\n",
       {{1000, kUntilTrackEndMs, "Hello dear  world",
         {{1000, 0, 5}, {1500, 6, 10}, {2250, 12, 17}}}}},
      {"lrc: words move with the offset and with each stamp of a line sung twice",
       TimedTextFormat::kLrc, "[offset:+100]\n[00:01.00][00:05.00]<00:01.00>la <00:01.40>di\n",
       {{900, 4900, "la di", {{900, 0, 2}, {1300, 3, 5}}},
        {4900, kUntilTrackEndMs, "la di", {{4900, 0, 2}, {5300, 3, 5}}}}},
      {"lrc: a '<' that starts no stamp is text; text before the first word stamp has none",
       TimedTextFormat::kLrc, "[00:01.00]I <3 you <00:02.00>a<b> <00:02.5>c\n",
       {{1000, kUntilTrackEndMs, "I <3 you a<b> c", {{2000, 9, 13}, {2500, 14, 15}}}}},
      {"lrc: word stamps alone are no text: the stamp only ends the line before",
       TimedTextFormat::kLrc, "[00:01.00]a\n[00:02.00]<00:02.00> <00:02.50>\n",
       {{1000, 2000, "a"}}},
      {"srt: numbered cues, multi-line text, their own spans", TimedTextFormat::kSrt,
       "1\n00:00:01,000 --> 00:00:02,500\nfirst\nsecond line\n\n2\n01:02:03,004 --> 01:02:04,000\nlast",
       {{1000, 2500, "first\nsecond line"}, {3723004, 3724000, "last"}}},
      {"srt: CR LF, BOM, extra blank lines, out of order sorted", TimedTextFormat::kSrt,
       "\xEF\xBB\xBF\r\n\r\n2\r\n00:00:05,000 --> 00:00:06,000\r\nb\r\n\r\n\r\n1\r\n00:00:01.000 --> "
       "00:00:02,000\r\na\r\n",
       {{1000, 2000, "a"}, {5000, 6000, "b"}}},
      {"srt: gaps and overlaps kept", TimedTextFormat::kSrt,
       "1\n00:00:01,000 --> 00:00:04,000\na\n\n2\n00:00:03,000 --> 00:00:09,000\nb\n",
       {{1000, 4000, "a"}, {3000, 9000, "b"}}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.name);
    const lyrics::TimedText read = lyrics::parseTimedText(c.text, c.format, "song.x");
    EXPECT_EQ(read.problem, "");
    EXPECT_EQ(describe(read.lines), describe(c.lines));
  }
}

struct BadCase {
  TimedTextFormat format;
  std::string text;
  std::string problem;
};

TEST(TimedText, MalformedFilesAreNamedWithTheirLine) {
  using F = TimedTextFormat;
  const std::vector<BadCase> cases = {
      {F::kLrc, "[00:01.00]a\nplain words\n",
       "f:2: expected a time stamp [mm:ss.xx] or a tag [name:value] at the start, not 'plain words'"},
      {F::kLrc, "[00:01.00]a\n\n[00:61.00]b\n",
       "f:3: bad time stamp '[00:61.00]': [mm:ss], [mm:ss.xx] or [mm:ss.xxx], seconds below 60"},
      {F::kLrc, "[0:1.00]a\n", "f:1: bad time stamp '[0:1.00]': [mm:ss], [mm:ss.xx] or [mm:ss.xxx], seconds below 60"},
      {F::kLrc, "[00:01.0000]a\n",
       "f:1: bad time stamp '[00:01.0000]': [mm:ss], [mm:ss.xx] or [mm:ss.xxx], seconds below 60"},
      {F::kLrc, "[00:01.00][ar:x]a\n",
       "f:1: bad time stamp '[ar:x]': [mm:ss], [mm:ss.xx] or [mm:ss.xxx], seconds below 60"},
      {F::kLrc, "[00:01.00a\n", "f:1: '[' without its ']': '[00:01.00a'"},
      {F::kLrc, "[offset:soon]\n[00:01.00]a\n",
       "f:1: [offset:...] takes milliseconds such as +250 or -100, not 'offset:soon'"},
      {F::kLrc, "[ar:x]\n[ti:y]\n", "f:2: no time-stamped line in the file"},
      {F::kLrc, "", "f:1: no time-stamped line in the file"},
      {F::kLrc, "[00:01.00]\n[00:02.00]\n", "f:2: no time-stamped line with text in the file"},
      {F::kLrc, "[00:01.00]ok\n[00:02.00]caf\xE9\n", "f:2: not UTF-8 text (byte 0xE9 at column 14)"},
      {F::kLrc, "[00:01.00]a\n[00:02.00]\xED\xA0\x80\n", "f:2: not UTF-8 text (byte 0xED at column 11)"},
      {F::kLrc, "[00:01.00]a\n[00:02.00]\xC0\xAF\n", "f:2: not UTF-8 text (byte 0xC0 at column 11)"},
      {F::kLrc, std::string("[00:01.00]a\0b\n", 14), "f:1: not UTF-8 text (byte 0x00 at column 12)"},
      {F::kLrc, "[00:01.00]a\n\x1b[31m\n", "f:2: a control character (0x1B) at column 1"},
      {F::kSrt, "1\n00:00:01,000 --> 00:00:02,000\nfirst\r\n\rsecond\n", "f:4: a control character (0x0D) at column 1"},
      {F::kLrc, "[00:01.00]\ttab\n[00:02.00\x01]b\n", "f:2: a control character (0x01) at column 10"},
      {F::kSrt, "1\n00:00:01,000 --> 00:00:02,000\na\n\nx\n",
       "f:5: expected a cue's number, not 'x'"},
      {F::kSrt, "1\n00:00:01,000 -> 00:00:02,000\na\n",
       "f:2: expected the cue's times 'hh:mm:ss,mmm --> hh:mm:ss,mmm', not '00:00:01,000 -> 00:00:02,000'"},
      {F::kSrt, "1\n00:00:01,00 --> 00:00:02,000\na\n",
       "f:2: expected the cue's times 'hh:mm:ss,mmm --> hh:mm:ss,mmm', not '00:00:01,00 --> 00:00:02,000'"},
      {F::kSrt, "1\n00:00:01,000 --> 00:00:02,000 extra\na\n",
       "f:2: expected the cue's times 'hh:mm:ss,mmm --> hh:mm:ss,mmm', not '00:00:01,000 --> 00:00:02,000 extra'"},
      {F::kSrt, "1\n00:60:01,000 --> 00:61:02,000\na\n",
       "f:2: expected the cue's times 'hh:mm:ss,mmm --> hh:mm:ss,mmm', not '00:60:01,000 --> 00:61:02,000'"},
      {F::kSrt, "1\n00:00:03,000 --> 00:00:02,000\na\n",
       "f:2: the cue ends (2000 ms) before it starts (3000 ms)"},
      {F::kSrt, "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n", "f:5: the file ends before the cue's times"},
      {F::kSrt, "\n\n", "f:2: no cue with text in the file"},
      {F::kSrt, "1\n00:00:01,000 --> 00:00:02,000\n\xFF\n", "f:3: not UTF-8 text (byte 0xFF at column 1)"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.problem);
    const lyrics::TimedText read = lyrics::parseTimedText(c.text, c.format, "f");
    EXPECT_EQ(read.problem, c.problem);
    EXPECT_TRUE(read.lines.empty());
  }
}

TEST(TimedText, FileReaderChoosesByExtensionAndRefusesWhatItCannotRead) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "timed_text_test";
  std::filesystem::create_directories(dir);
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  };
  const lyrics::TimedText lrc = lyrics::readTimedTextFile(write("a.LRC", "[00:01.00]x\n"));
  EXPECT_EQ(lrc.problem, "");
  ASSERT_EQ(lrc.lines.size(), 1u);
  EXPECT_EQ(lrc.lines[0].endMs, kUntilTrackEndMs);
  const lyrics::TimedText srt =
      lyrics::readTimedTextFile(write("a.srt", "1\n00:00:01,000 --> 00:00:02,000\nx\n"));
  EXPECT_EQ(srt.problem, "");
  ASSERT_EQ(srt.lines.size(), 1u);
  EXPECT_EQ(srt.lines[0].endMs, 2000);

  const std::filesystem::path txt = write("a.txt", "[00:01.00]x\n");
  EXPECT_EQ(lyrics::readTimedTextFile(txt).problem,
            txt.string() + ": lyrics must be an .lrc or .srt file");
  const std::filesystem::path missing = dir / "missing.lrc";
  EXPECT_EQ(lyrics::readTimedTextFile(missing).problem,
            missing.string() + ": cannot be read: No such file or directory");
  const std::filesystem::path folder = dir / "folder.srt";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(lyrics::readTimedTextFile(folder).problem, folder.string() + ": is not a file");
  std::string huge = "[00:01.00]";
  huge += std::string(lyrics::kMaxTimedTextBytes, 'a');
  const std::filesystem::path big = write("big.lrc", huge);
  EXPECT_EQ(lyrics::readTimedTextFile(big).problem,
            big.string() + ": is larger than 1 MiB; lyrics or subtitles are a few KiB");
  const std::filesystem::path bad = write("bad.srt", "1\nsoon\nx\n");
  EXPECT_EQ(lyrics::readTimedTextFile(bad).problem,
            bad.string() + ":2: expected the cue's times 'hh:mm:ss,mmm --> hh:mm:ss,mmm', not 'soon'");
  std::filesystem::remove_all(dir);
}

TEST(TimedText, LyricsBesideATrackAreItsLrcOfTheSameName) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "lyrics_beside_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "folder.lrc");  // a folder is no lyrics file
  for (const char* name : {"song.flac", "song.lrc", "other.srt", "with.dots.wav", "with.dots.lrc"}) {
    std::ofstream(dir / name) << "[00:01.00]x\n";
  }
  struct Case {
    const char* track;
    const char* found;  // "": none
  };
  const Case cases[] = {
      {"song.flac", "song.lrc"},
      {"song.ogg", "song.lrc"},          // the track itself need not be there to be named
      {"with.dots.wav", "with.dots.lrc"},  // only the last extension is the track's
      {"other.wav", ""},                 // subtitles are no track's lyrics
      {"folder.wav", ""},
      {"song.lrc", ""},                  // lyrics are not their own track's
      {"none.wav", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    const std::filesystem::path found = lyrics::lyricsBeside(dir / c.track);
    EXPECT_EQ(found, *c.found ? dir / c.found : std::filesystem::path());
  }
  EXPECT_EQ(lyrics::lyricsBeside({}), std::filesystem::path());
  std::filesystem::remove_all(dir);
}

}  // namespace
