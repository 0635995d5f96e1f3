#pragma once
// Lyric lines laid out for a picture of any shape: where the current line and the next one go
// in the room the figures leave, and each line drawn once with Pango (any script: CJK, right to
// left) into images. The render and the live window both draw these images.

#include <string>
#include <utility>
#include <vector>

#include "lyrics/timed_text.h"
#include "video/frame_overlay.h"
#include "video/frame_shape.h"

namespace video {

struct PixelBox {
  int xPx = 0, yPx = 0, widthPx = 0, heightPx = 0;
  bool overlaps(const PixelBox& other) const {
    return xPx < other.xPx + other.widthPx && other.xPx < xPx + widthPx &&
           yPx < other.yPx + other.heightPx && other.yPx < yPx + heightPx;
  }
};

// Where the current line and the next one are centred: in a landscape frame both below the
// ring, the next under the current; in a portrait or square one the current above the ring
// and the next below it, each centred in the room the figures leave (or at the edge when there
// is none). reachPx: how far from the centre the figures reach. clearOf: a box the lines keep
// out of (the title: a top band starts below it, a bottom one narrows beside it), or none.
struct LyricBoxes {
  PixelBox current, next;
};
// bottomReservePx: rows at the bottom edge the lines keep out of (the progress strip).
LyricBoxes lyricBoxesFor(int widthPx, int heightPx, const FrameShape& shape, float reachPx,
                         const PixelBox& clearOf = {}, int bottomReservePx = 0);

// One line's images, in frame pixels, placed in their boxes (corners on even pixels).
struct LyricLineImages {
  OverlayImage lit;     // the current line
  OverlayImage unlit;   // the current line before its words are sung; empty without words
  OverlayImage next;    // the line as the next one, smaller
  std::vector<std::pair<int, int>> wordColumns;  // each word's columns [from, to) in lit
};

// Lays line out for its two boxes: white with a dark outline, shrunk to fit a box's width (a
// long line) and height (an .srt cue of several lines). false with *error set when the text
// stack fails. Any thread.
bool layOutLyricLine(const lyrics::TimedLine& line, const LyricBoxes& boxes, LyricLineImages* out,
                     std::string* error);

// The characters of text that no installed font has a glyph for (drawn as boxes). Any thread.
int missingGlyphs(const std::string& text);

// Which of a current line's columns (0..its width) show lit: those of its first litWords
// words, in any order across the line (right to left too). Runs of equal columns, in order,
// as [from, to) with whether they are lit; one run for a line without word stamps.
struct ColumnRun {
  int from, to;
  bool lit;
};
std::vector<ColumnRun> litColumnRuns(const LyricLineImages& images, std::size_t litWords);

}  // namespace video
