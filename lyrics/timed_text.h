#pragma once
// Timed text under a song: lyrics (.lrc) and subtitles (.srt) parsed into lines with their time
// spans. Pure: no I/O, no drawing; any bytes give lines or one problem, never a crash.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace video {

// An .lrc file's last line lasts until the track ends, which the parser does not know.
inline constexpr std::int64_t kUntilTrackEndMs = std::numeric_limits<std::int64_t>::max();

struct TimedLine {
  std::int64_t startMs = 0;  // shown from here (>= 0) ...
  std::int64_t endMs = 0;    // ... until before here (> startMs, or kUntilTrackEndMs)
  std::string text;          // UTF-8, never empty; an .srt cue's lines joined by '\n'
};

enum class TimedTextFormat { kLrc, kSrt };

struct TimedText {
  std::vector<TimedLine> lines;  // by startMs, then file order
  std::string problem;           // "FILE:LINE: what is wrong" when malformed, else empty
};

// .lrc: lines of one or more stamps [mm:ss], [mm:ss.x], [mm:ss.xx], [mm:ss.xxx] then the text;
// [offset:+/-ms] moves every stamp earlier by ms; other [name:value] tags are ignored. A line
// lasts until the next later stamp; a stamp with no text only ends the line before it.
// .srt: cues of a number, "hh:mm:ss,mmm --> hh:mm:ss,mmm" and one or more lines of text,
// separated by blank lines. Both: UTF-8 (an initial byte order mark is skipped), CR LF or LF.
TimedText parseTimedText(std::string_view text, TimedTextFormat format,
                         const std::string& fileName);

}  // namespace video
