#include "video/lyrics_text.h"

#include <iterator>

namespace video {

using lyrics::LyricFrame;

LyricTrack::LyricTrack(lyrics::LyricSchedule schedule, int widthPx, int heightPx, float reachPx,
                       const PixelBox& clearOf, int bottomReservePx)
    : schedule_(std::move(schedule)),
      widthPx_(widthPx),
      heightPx_(heightPx),
      shape_(frameShapeFor(widthPx, heightPx)),
      boxes_(lyricBoxesFor(widthPx, heightPx, shape_, reachPx, clearOf, bottomReservePx)) {}

std::shared_ptr<const LyricLine> LyricTrack::line(int index, std::string* error) {
  if (index < 0) return nullptr;
  if (const auto found = laidOut_.find(index); found != laidOut_.end()) return found->second;
  auto made = std::make_shared<LyricLine>();
  if (!layOutLyricLine(schedule_.lines()[static_cast<std::size_t>(index)], boxes_, &made->images,
                       error)) {
    return nullptr;
  }
  made->lit = YuvImage(made->images.lit, widthPx_, heightPx_);
  if (!made->images.unlit.empty()) made->unlit = YuvImage(made->images.unlit, widthPx_, heightPx_);
  made->next = YuvImage(made->images.next, widthPx_, heightPx_);
  laidOut_[index] = made;
  return made;
}

bool LyricTrack::frame(std::int64_t k, FrameLyrics* out, std::string* error) {
  const LyricFrame shown = schedule_.at(k);
  // Lines leave the cache once no frame shows them; the frames in flight keep their own.
  for (auto it = laidOut_.begin(); it != laidOut_.end();) {
    it = it->first == shown.current || it->first == shown.next ? std::next(it) : laidOut_.erase(it);
  }
  *out = FrameLyrics{};
  if (shown.current >= 0 && !(out->current = line(shown.current, error))) return false;
  if (shown.next >= 0 && !(out->next = line(shown.next, error))) return false;
  out->currentOpacity = shown.currentOpacity;
  out->nextOpacity = shown.nextOpacity;
  out->litWords = shown.litWords;
  return true;
}

void blendLyrics(const FrameLyrics& lyrics, const YuvPlanes& frame) {
  if (lyrics.bar) {
    lyrics.bar->lit.blend(frame, 1.0f, 0, lyrics.barColumns);
    lyrics.bar->unlit.blend(frame, 1.0f, lyrics.barColumns);
  }
  if (lyrics.time) lyrics.time->lit.blend(frame);
  if (lyrics.next) lyrics.next->next.blend(frame, lyrics.nextOpacity);
  if (!lyrics.current) return;
  const LyricLine& line = *lyrics.current;
  for (const ColumnRun& run : litColumnRuns(line.images, lyrics.litWords)) {
    (run.lit ? line.lit : line.unlit).blend(frame, lyrics.currentOpacity, run.from, run.to);
  }
}

}  // namespace video
