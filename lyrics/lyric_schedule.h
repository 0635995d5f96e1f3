#pragma once
// When each lyric line is on screen, frame by frame: a line is shown from the first frame at or
// after its stamp to the frame before its end (the next stamp, a closing empty stamp or the
// cue's end), never in another; it fades in from and out to frames without a line, and cuts to
// a line that follows it at once. The line after the current one is shown dimmer beside it.
// Pure: no drawing, integer frame arithmetic.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lyrics/timed_text.h"

namespace lyrics {

// A fade's length: short enough not to blur a quick line, long enough not to blink.
inline constexpr int kLyricFadeMs = 150;
// The next line's opacity against the current one's.
inline constexpr float kNextLineOpacity = 0.45f;

struct LyricFrame {
  int current = -1;           // the line shown large, an index into the lines, or -1 for none
  float currentOpacity = 0;   // 0 < opacity <= 1 while shown
  int next = -1;              // the line after it, shown dimmer, or -1
  float nextOpacity = 0;
  std::size_t litWords = 0;   // how many of the current line's words are lit
  bool operator==(const LyricFrame&) const = default;
};

class LyricSchedule {
 public:
  // lines as the parser gives them (by start); fps > 0.
  LyricSchedule(std::vector<TimedLine> lines, int fps);

  // What frame k (>= 0, frame k stands for k / fps seconds) shows.
  LyricFrame at(std::int64_t k) const;

  // Line i's frames: [firstFrame(i), endFrame(i)), empty when it falls between two frames.
  std::int64_t firstFrame(std::size_t i) const { return spans_[i].first; }
  std::int64_t endFrame(std::size_t i) const { return spans_[i].end; }
  const std::vector<TimedLine>& lines() const { return lines_; }
  int fps() const { return fps_; }

 private:
  struct Span {
    std::int64_t first, end;
    bool fadeIn, fadeOut;
  };
  std::int64_t frameAtOrAfter(std::int64_t ms) const;
  int lineCovering(std::int64_t k) const;  // the latest-starting line shown at k, or -1

  std::vector<TimedLine> lines_;
  int fps_;
  int fadeFrames_;
  std::vector<Span> spans_;
};

}  // namespace lyrics
