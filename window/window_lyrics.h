#pragma once
// The track's lyrics drawn in the live window, as a video draws them: the current line large in
// the room the figures leave, the next one dimmer, each during its own time with a short fade,
// sung words lit. The host pushes in the lines of each track and the position heard; the window
// draws. The window's thread only (its GL context is current there).

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "lyrics/lyric_schedule.h"
#include "lyrics/timed_text.h"
#include "render/look.h"
#include "video/gl_lyric_images.h"
#include "video/lyric_layout.h"

namespace window {

class WindowLyrics {
 public:
  // A new track's lines (empty: none). The last .lrc line lasts to the track's end.
  void setLines(std::vector<lyrics::TimedLine> lines);
  bool empty() const { return lines_.empty(); }

  // After the figures, in a window of widthPx x heightPx drawn in look: the lines at the
  // track's positionMs. Leaves GL's state as it found it.
  void draw(std::int64_t positionMs, int widthPx, int heightPx, const render::Look& look);

 private:
  std::shared_ptr<const video::LyricLineImages> line(int index);

  std::vector<lyrics::TimedLine> lines_;
  // Milliseconds as the schedule's frames: a line shows from its stamp's very millisecond.
  lyrics::LyricSchedule schedule_{{}, 1000};
  int widthPx_ = 0, heightPx_ = 0;
  float reachPx_ = 0;
  video::LyricBoxes boxes_;
  // The lines on screen, laid out for the boxes; dropped when the window's size changes.
  std::map<int, std::shared_ptr<const video::LyricLineImages>> laidOut_;
  // A line that cannot be laid out is tried once, then left out.
  std::map<int, bool> failed_;
  video::GlLyricImages images_;
};

}  // namespace window
