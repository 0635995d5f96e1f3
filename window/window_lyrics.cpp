#include "window/window_lyrics.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

#include "render/frame_composition.h"
#include "video/frame_shape.h"

namespace window {

void WindowLyrics::setLines(std::vector<lyrics::TimedLine> lines) {
  lines_ = std::move(lines);
  schedule_ = lyrics::LyricSchedule(lines_, 1000);
  laidOut_.clear();
  failed_.clear();
  images_.clear();
}

std::shared_ptr<const video::LyricLineImages> WindowLyrics::line(int index) {
  if (index < 0 || failed_.count(index)) return nullptr;
  if (const auto found = laidOut_.find(index); found != laidOut_.end()) return found->second;
  auto made = std::make_shared<video::LyricLineImages>();
  std::string error;
  if (!video::layOutLyricLine(lines_[static_cast<std::size_t>(index)], boxes_, made.get(), &error)) {
    std::fprintf(stderr, "ringbeat: %s\n", error.c_str());
    failed_[index] = true;
    return nullptr;
  }
  laidOut_[index] = made;
  return made;
}

void WindowLyrics::draw(std::int64_t positionMs, int widthPx, int heightPx,
                        const render::Look& look) {
  if (lines_.empty() || widthPx <= 0 || heightPx <= 0) return;
  // The window's figures are in its pixels: they reach as far whatever its size, unless the
  // look scales them with it.
  const float reachPx =
      render::kUsualReachUnits * render::figureScale(look, static_cast<float>(widthPx),
                                                     static_cast<float>(heightPx));
  if (widthPx != widthPx_ || heightPx != heightPx_ || reachPx != reachPx_) {
    widthPx_ = widthPx;
    heightPx_ = heightPx;
    reachPx_ = reachPx;
    boxes_ = video::lyricBoxesFor(widthPx, heightPx, video::frameShapeFor(widthPx, heightPx), reachPx);
    laidOut_.clear();
    failed_.clear();
  }
  const lyrics::LyricFrame shown = schedule_.at(positionMs < 0 ? 0 : positionMs);
  for (auto it = laidOut_.begin(); it != laidOut_.end();) {
    it = it->first == shown.current || it->first == shown.next ? std::next(it) : laidOut_.erase(it);
  }
  images_.draw(line(shown.current), shown.currentOpacity, shown.litWords, line(shown.next),
               shown.nextOpacity, widthPx, heightPx);
}

}  // namespace window
