#include "lyrics/lyric_schedule.h"

#include <algorithm>
#include <limits>

namespace lyrics {

namespace {
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
}  // namespace

LyricSchedule::LyricSchedule(std::vector<TimedLine> lines, int fps)
    : lines_(std::move(lines)),
      fps_(fps),
      fadeFrames_(std::max(1, kLyricFadeMs * fps / 1000)) {
  for (const TimedLine& line : lines_) {
    spans_.push_back({frameAtOrAfter(line.startMs),
                      line.endMs == kUntilTrackEndMs ? kNever : frameAtOrAfter(line.endMs), false,
                      false});
  }
  for (Span& span : spans_) {
    span.fadeIn = span.first == 0 || lineCovering(span.first - 1) < 0;
    span.fadeOut = span.end != kNever && lineCovering(span.end) < 0;
  }
}

std::int64_t LyricSchedule::frameAtOrAfter(std::int64_t ms) const {
  // The least k with k x 1000 >= ms x fps; ms stays below 2^63 / 1000 for any stamp the parser
  // takes (5 digits of minutes or hours).
  const std::int64_t scaled = ms * fps_;
  return (scaled + 999) / 1000;
}

int LyricSchedule::lineCovering(std::int64_t k) const {
  // Lines are sorted by start, so by first frame: search back from the last that has begun.
  const auto begun = std::upper_bound(spans_.begin(), spans_.end(), k,
                                      [](std::int64_t frame, const Span& s) { return frame < s.first; });
  for (auto it = begun; it != spans_.begin();) {
    --it;
    if (k < it->end) return static_cast<int>(it - spans_.begin());
  }
  return -1;
}

LyricFrame LyricSchedule::at(std::int64_t k) const {
  LyricFrame frame;
  frame.current = lineCovering(k);
  if (frame.current < 0) return frame;
  const auto i = static_cast<std::size_t>(frame.current);
  const Span& span = spans_[i];
  // Every frame of the line is visible: the fade's first step is already 1 / fadeFrames.
  float opacity = 1.0f;
  const auto step = [this](std::int64_t frames) {
    return std::min(1.0f, static_cast<float>(frames) / static_cast<float>(fadeFrames_));
  };
  if (span.fadeIn) opacity = std::min(opacity, step(k - span.first + 1));
  if (span.fadeOut) opacity = std::min(opacity, step(span.end - k));
  frame.currentOpacity = opacity;
  for (const TimedWord& word : lines_[i].words) {
    frame.litWords += frameAtOrAfter(word.startMs) <= k;
  }
  for (std::size_t j = i + 1; j < spans_.size(); ++j) {
    if (spans_[j].first > k && spans_[j].first < spans_[j].end) {
      frame.next = static_cast<int>(j);
      frame.nextOpacity = kNextLineOpacity * opacity;
      break;
    }
  }
  return frame;
}

}  // namespace lyrics
