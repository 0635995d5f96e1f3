// Which lyric line each frame shows: the frames of a line are exactly those at or after its
// stamp and before its end, whatever the frame rate; fades only where the slot is empty beside
// the line; the next line beside the current one; words lit from their own frame on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lyrics/lyric_schedule.h"

namespace {

using lyrics::kUntilTrackEndMs;
using lyrics::LyricFrame;
using lyrics::LyricSchedule;
using lyrics::TimedLine;

// Frame k's current line over frames [from, to), as "k:line" with -1 for none, runs merged.
std::string currentLines(const LyricSchedule& schedule, std::int64_t from, std::int64_t to) {
  std::string out;
  int shown = -2;
  for (std::int64_t k = from; k < to; ++k) {
    const int line = schedule.at(k).current;
    if (line != shown) out += std::to_string(k) + ":" + std::to_string(line) + " ";
    shown = line;
  }
  return out;
}

struct SpanCase {
  const char* name;
  int fps;
  std::vector<TimedLine> lines;
  std::int64_t to;
  std::string want;
};

TEST(LyricSchedule, EachLineInItsOwnFramesOnly) {
  const std::vector<SpanCase> cases = {
      {"stamps on frames: from the stamp's frame to the one before the next", 10,
       {{1000, 2500, "a"}, {2500, kUntilTrackEndMs, "b"}}, 40, "0:-1 10:0 25:1 "},
      {"stamps between frames: the first frame after, up to the last frame before the end", 10,
       {{1050, 2550, "a"}}, 40, "0:-1 11:0 26:-1 "},
      {"a closing empty stamp ends the line", 25, {{0, 1000, "a"}, {2000, 2040, "b"}}, 60,
       "0:0 25:-1 50:1 51:-1 "},
      {"a line between two frames is never shown", 24, {{1001, 1040, "a"}, {1040, 2000, "b"}}, 60,
       "0:-1 25:1 48:-1 "},
      {"overlapping cues: the later one while it lasts, then the earlier again", 10,
       {{1000, 4000, "a"}, {2000, 3000, "b"}}, 50, "0:-1 10:0 20:1 30:0 40:-1 "},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LyricSchedule schedule(c.lines, c.fps);
    EXPECT_EQ(currentLines(schedule, 0, c.to), c.want);
  }
}

TEST(LyricSchedule, FadesBesideEmptyFramesAndCutsBetweenLines) {
  // 20 fps: a fade of 3 frames. Line 0 at frames 20..39, line 1 from 40 to 59, then nothing.
  const LyricSchedule schedule({{1000, 2000, "a"}, {2000, 3000, "b"}}, 20);
  const auto opacity = [&](std::int64_t k) { return schedule.at(k).currentOpacity; };
  EXPECT_EQ(opacity(19), 0.0f);
  EXPECT_FLOAT_EQ(opacity(20), 1.0f / 3);
  EXPECT_FLOAT_EQ(opacity(21), 2.0f / 3);
  EXPECT_FLOAT_EQ(opacity(22), 1.0f);
  EXPECT_FLOAT_EQ(opacity(39), 1.0f);  // cut to the next line: no fade out ...
  EXPECT_FLOAT_EQ(opacity(40), 1.0f);  // ... nor in
  EXPECT_FLOAT_EQ(opacity(57), 1.0f);
  EXPECT_FLOAT_EQ(opacity(58), 2.0f / 3);
  EXPECT_FLOAT_EQ(opacity(59), 1.0f / 3);
  EXPECT_EQ(opacity(60), 0.0f);
}

TEST(LyricSchedule, TheNextLineBesideTheCurrentOneOnly) {
  const LyricSchedule schedule(
      {{1000, 2000, "a"}, {2000, 3000, "b"}, {5000, kUntilTrackEndMs, "c"}}, 10);
  EXPECT_EQ(schedule.at(5), LyricFrame{});  // before the first line: nothing, not even a preview
  const LyricFrame first = schedule.at(15);
  EXPECT_EQ(first.current, 0);
  EXPECT_EQ(first.next, 1);
  EXPECT_FLOAT_EQ(first.nextOpacity, lyrics::kNextLineOpacity);
  EXPECT_EQ(schedule.at(25).next, 2);  // after a gap, still the one that comes next
  EXPECT_EQ(schedule.at(35).current, -1);
  EXPECT_EQ(schedule.at(35).next, -1);
  EXPECT_EQ(schedule.at(60).current, 2);
  EXPECT_EQ(schedule.at(60).next, -1);
}

TEST(LyricSchedule, WordsLitFromTheirOwnFrame) {
  // 10 fps; the words' stamps at 1.00, 1.25 and 1.30 s light at frames 10, 13 and 13.
  const LyricSchedule schedule(
      {{1000, 3000, "la di da", {{1000, 0, 2}, {1250, 3, 5}, {1300, 6, 8}}}}, 10);
  std::string lit;
  for (std::int64_t k = 10; k < 15; ++k) lit += std::to_string(schedule.at(k).litWords);
  EXPECT_EQ(lit, "11133");
}

}  // namespace
