#include "desktop/mpris/now_playing.h"

#include <tuple>

namespace mpris {

void NowPlaying::appeared(const std::string& owner) {
  Seen& seen = players_[owner];
  if (seen.appearedOrder == 0) seen.appearedOrder = ++events_;
}

void NowPlaying::reported(const std::string& owner, const PlayerReport& report) {
  const auto found = players_.find(owner);
  if (found == players_.end()) return;
  Seen& seen = found->second;
  if (report.hasStatus) {
    const bool wasPlaying = seen.status == PlaybackStatus::kPlaying;
    if ((report.status == PlaybackStatus::kPlaying) != wasPlaying) seen.playingOrder = ++events_;
    seen.status = report.status;
  }
  if (report.hasMetadata) {
    seen.artists = report.artists;
    seen.title = report.title;
  }
}

void NowPlaying::vanished(const std::string& owner) { players_.erase(owner); }

std::string NowPlaying::windowTitle() const {
  const Seen* active = nullptr;
  // Playing first, then the latest to start playing, then the first to appear.
  const auto rank = [](const Seen& seen) {
    return std::make_tuple(seen.status == PlaybackStatus::kPlaying, seen.playingOrder,
                           ~seen.appearedOrder);
  };
  for (const auto& [owner, seen] : players_) {
    if (!active || rank(seen) > rank(*active)) active = &seen;
  }
  if (!active) return {};
  std::string artists;
  for (const std::string& artist : active->artists) {
    if (artist.empty()) continue;
    if (!artists.empty()) artists += ", ";
    artists += artist;
  }
  if (artists.empty() || active->title.empty()) return artists.empty() ? active->title : artists;
  return artists + " \u2014 " + active->title;
}

}  // namespace mpris
