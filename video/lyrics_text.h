#pragma once
// Lyrics drawn in the video: each line's images (lyric_layout.h) kept while it is on screen,
// and what one frame blends over its figures.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lyrics/lyric_schedule.h"
#include "video/lyric_layout.h"
#include "video/yuv_overlay.h"

namespace video {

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
  // bottomReservePx: rows at the bottom edge the lines keep out of (the progress strip).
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
