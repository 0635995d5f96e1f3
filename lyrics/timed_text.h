#pragma once
// Timed text under a song: lyrics (.lrc) and subtitles (.srt) parsed into lines with their time
// spans. Pure: no I/O, no drawing; any bytes give lines or one problem, never a crash.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace lyrics {

// An .lrc file's last line lasts until the track ends, which the parser does not know.
inline constexpr std::int64_t kUntilTrackEndMs = std::numeric_limits<std::int64_t>::max();

// A word of an .lrc line with word stamps (<mm:ss.xx> before it): lit from startMs on.
struct TimedWord {
  std::int64_t startMs = 0;
  std::size_t begin = 0, end = 0;  // its bytes in the line's text, begin < end
};

struct TimedLine {
  std::int64_t startMs = 0;  // shown from here (>= 0) ...
  std::int64_t endMs = 0;    // ... until before here (> startMs, or kUntilTrackEndMs)
  std::string text;          // UTF-8, never empty; an .srt cue's lines joined by '\n'
  std::vector<TimedWord> words{};  // in text order; empty when the line has no word stamps
};

enum class TimedTextFormat { kLrc, kSrt };

struct TimedText {
  std::vector<TimedLine> lines;  // by startMs, then file order
  std::string problem;           // "FILE:LINE: what is wrong" when malformed, else empty
};

// .lrc: lines of one or more stamps [mm:ss], [mm:ss.x], [mm:ss.xx], [mm:ss.xxx] then the text;
// <mm:ss.xx> inside the text starts a word there (enhanced .lrc; a last stamp with no text after
// it only ends the word before); a '<' that starts no stamp is text.
// [offset:+/-ms] moves every stamp earlier by ms; other [name:value] tags are ignored. A line
// lasts until the next later stamp; a stamp with no text only ends the line before it.
// .srt: cues of a number, "hh:mm:ss,mmm --> hh:mm:ss,mmm" and one or more lines of text,
// separated by blank lines. Both: UTF-8 (an initial byte order mark is skipped), CR LF or LF.
TimedText parseTimedText(std::string_view text, TimedTextFormat format,
                         const std::string& fileName);

}  // namespace lyrics
