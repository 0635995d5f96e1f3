// libFuzzer target: the lyrics and subtitle parser fed any bytes (byte 0 picks .lrc or .srt).
// Checks that a problem is one line naming the file and a line number and comes with no lines,
// that lines are in time order, each with a text and a span the drawing can use, their words
// inside their text, and that the schedule shows each line only within its own frames.

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "lyrics/lyric_schedule.h"
#include "lyrics/timed_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool lrc = (data[0] & 1) == 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string name = lrc ? "fuzz.lrc" : "fuzz.srt";
  const lyrics::TimedText read = lyrics::parseTimedText(
      text, lrc ? lyrics::TimedTextFormat::kLrc : lyrics::TimedTextFormat::kSrt, name);
  if (!read.problem.empty()) {
    FUZZ_CHECK(read.problem.rfind(name + ":", 0) == 0 && read.problem.size() > name.size() + 1 &&
                   read.problem[name.size() + 1] >= '1' && read.problem[name.size() + 1] <= '9',
               "problem not naming the file and line: %s", read.problem.c_str());
    FUZZ_CHECK(read.problem.find('\n') == std::string::npos, "problem of several lines: %s",
               read.problem.c_str());
    FUZZ_CHECK(read.lines.empty(), "lines kept beside a problem");
    return 0;
  }
  FUZZ_CHECK(!read.lines.empty(), "no lines and no problem");
  std::int64_t previousMs = 0;
  for (const lyrics::TimedLine& line : read.lines) {
    FUZZ_CHECK(line.startMs >= previousMs, "lines out of order");
    FUZZ_CHECK(line.endMs > line.startMs, "span %lld..%lld", static_cast<long long>(line.startMs),
               static_cast<long long>(line.endMs));
    FUZZ_CHECK(!line.text.empty() && line.text.find('\0') == std::string::npos &&
                   line.text.find('\r') == std::string::npos,
               "text empty or with NUL or CR");
    FUZZ_CHECK(lrc ? line.text.find('\n') == std::string::npos : line.text.back() != '\n',
               "stray line break in a text");
    std::size_t wordEnd = 0;
    for (const lyrics::TimedWord& word : line.words) {
      FUZZ_CHECK(word.begin >= wordEnd && word.begin < word.end && word.end <= line.text.size(),
                 "word bytes %zu..%zu in a text of %zu", word.begin, word.end, line.text.size());
      wordEnd = word.end;
    }
    previousMs = line.startMs;
  }
  // The frames around each line's own, at a frame rate byte 0 picks.
  const lyrics::LyricSchedule schedule(read.lines, 24 + (data[0] >> 1) % 97);
  for (std::size_t i = 0; i < read.lines.size() && i < 64; ++i) {
    const std::int64_t first = schedule.firstFrame(i);
    for (const std::int64_t k : {first - 1, first, first + 1}) {
      if (k < 0) continue;
      const lyrics::LyricFrame shown = schedule.at(k);
      if (shown.current < 0) continue;
      const auto c = static_cast<std::size_t>(shown.current);
      FUZZ_CHECK(k >= schedule.firstFrame(c) && k < schedule.endFrame(c),
                 "frame %lld shows line %zu outside its frames", static_cast<long long>(k), c);
      FUZZ_CHECK(shown.currentOpacity > 0.0f && shown.currentOpacity <= 1.0f, "opacity %f",
                 static_cast<double>(shown.currentOpacity));
      FUZZ_CHECK(shown.litWords <= read.lines[c].words.size(), "more words lit than the line has");
    }
  }
  return 0;
}
