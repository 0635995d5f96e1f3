// libFuzzer target: the lyrics and subtitle parser fed any bytes (byte 0 picks .lrc or .srt).
// Checks that a problem is one line naming the file and a line number and comes with no lines,
// and that lines are in time order, each with a text and a span the drawing can use.

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "lyrics/timed_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool lrc = (data[0] & 1) == 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string name = lrc ? "fuzz.lrc" : "fuzz.srt";
  const video::TimedText read = video::parseTimedText(
      text, lrc ? video::TimedTextFormat::kLrc : video::TimedTextFormat::kSrt, name);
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
  for (const video::TimedLine& line : read.lines) {
    FUZZ_CHECK(line.startMs >= previousMs, "lines out of order");
    FUZZ_CHECK(line.endMs > line.startMs, "span %lld..%lld", static_cast<long long>(line.startMs),
               static_cast<long long>(line.endMs));
    FUZZ_CHECK(!line.text.empty() && line.text.find('\0') == std::string::npos &&
                   line.text.find('\r') == std::string::npos,
               "text empty or with NUL or CR");
    FUZZ_CHECK(lrc ? line.text.find('\n') == std::string::npos : line.text.back() != '\n',
               "stray line break in a text");
    previousMs = line.startMs;
  }
  return 0;
}
