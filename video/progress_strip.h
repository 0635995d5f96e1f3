#pragma once
// How far a video's track has played: a line filling from left to right and the elapsed and
// whole time, in a strip at the frame's bottom edge clear of the figures. The line's two images
// are made once; the time's text once a second.

#include <cstdint>
#include <memory>
#include <string>

#include "render/look.h"
#include "video/lyrics_text.h"

namespace video {

// What the strip shows.
struct ProgressParts {
  bool line = false;  // a line filling from left to right
  bool time = false;  // the elapsed and the whole time
};

// The strip's box in a widthPx x heightPx frame: on the bottom margin, as wide as the frame
// where the figures' reach (reachPx from the centre) leaves it the rows, else beside the
// figures at the bottom right. Empty when neither part is asked for. Pure.
PixelBox progressBoxFor(int widthPx, int heightPx, double reachPx, ProgressParts progress);

// "1:05 / 3:20"; h:mm:ss once the whole is an hour or more. Pure.
std::string progressTimeText(std::int64_t elapsedMs, std::int64_t wholeMs);

class ProgressTrack {
 public:
  // The strip of a frame of that size for a track of trackMs at fps frames a second, in fill
  // with an outline (the title's colours). The composing thread only.
  ProgressTrack(int widthPx, int heightPx, double reachPx, ProgressParts progress,
                render::Rgba fill, render::Rgba outline, std::int64_t trackMs, int fps);

  // Frame k's strip into *out (its bar and time). false with *error set when the text stack
  // fails.
  bool frame(std::int64_t k, FrameLyrics* out, std::string* error);

  const PixelBox& box() const { return box_; }

 private:
  int widthPx_, heightPx_;
  ProgressParts progress_;
  render::Rgba fill_, outline_;
  std::int64_t trackMs_;
  int fps_;
  PixelBox box_;
  std::shared_ptr<const LyricLine> bar_;
  std::shared_ptr<const LyricLine> time_;
  std::int64_t timeSecond_ = -1;  // the elapsed second time_ shows
};

}  // namespace video
