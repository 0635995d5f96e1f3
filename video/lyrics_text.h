#pragma once
// Lyrics drawn in the video: where the lines go in a frame of each shape, each line laid out
// once with Pango (any script: CJK, right to left) into images kept while it is on screen, and
// what one frame blends over its figures.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "video/frame_overlay.h"
#include "video/frame_shape.h"
#include "lyrics/lyric_schedule.h"
#include "video/yuv_overlay.h"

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

// A line's images ready for both kinds of drawer: RGBA for GL, converted for the YUV planes.
struct LyricLine {
  LyricLineImages images;
  YuvImage lit, unlit, next;
};

// What one frame shows of the lyrics; the lines are shared with the track's cache and never
// change, so drawing threads read them freely.
struct FrameLyrics {
  std::shared_ptr<const LyricLine> current;
  float currentOpacity = 0;
  std::size_t litWords = 0;  // the current line's first words sung: drawn lit, the rest unlit
  std::shared_ptr<const LyricLine> next;
  float nextOpacity = 0;
  // The progress strip (video/progress_strip.h), drawn with the lines: its bar (images.lit the
  // part played, its first barColumns columns; images.unlit the rest) and its time (images.lit).
  std::shared_ptr<const LyricLine> bar;
  int barColumns = 0;
  std::shared_ptr<const LyricLine> time;
  bool empty() const { return !current && !next && !bar && !time; }
};

// The lyrics of a render, frame by frame: lays each line out when it first appears and forgets
// it once no frame needs it, so a long song holds a line or two. The composing thread only.
class LyricTrack {
 public:
  LyricTrack(lyrics::LyricSchedule schedule, int widthPx, int heightPx, float reachPx,
             const PixelBox& clearOf, int bottomReservePx = 0);

  // Frame k's lyrics. false with *error set when a line cannot be laid out.
  bool frame(std::int64_t k, FrameLyrics* out, std::string* error);

  const lyrics::LyricSchedule& schedule() const { return schedule_; }
  const LyricBoxes& boxes() const { return boxes_; }

 private:
  std::shared_ptr<const LyricLine> line(int index, std::string* error);

  lyrics::LyricSchedule schedule_;
  int widthPx_, heightPx_;
  FrameShape shape_;
  LyricBoxes boxes_;
  std::map<int, std::shared_ptr<const LyricLine>> laidOut_;
};

// Blends frame's lyrics over the planes: the next line, then the current one, its sung words
// lit. Any drawing thread.
void blendLyrics(const FrameLyrics& lyrics, const YuvPlanes& frame);

}  // namespace video
