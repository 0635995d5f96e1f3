#pragma once
// Which of the desktop's players `--listen` names in its window's title, and how. Pure: the
// watcher pushes what the bus says, in order.
//
// Rules:
// - The active player is the one playing; of several, the one that started playing last.
//   When none plays, it is the one that played last (the last to stop playing); of players
//   never seen playing, the one that appeared first. A player that leaves the bus is forgotten, and a report from one that
//   has not appeared (or has left) is ignored.
// - Its title is "Artist — Title" (the artists joined by ", "), only the title or only the
//   artists when the other is missing, and empty when both are (or there is no player).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "desktop/mpris/player.h"

namespace mpris {

struct PlayerReport {
  // Only what the player sent: a PropertiesChanged may carry the status or the metadata alone.
  bool hasStatus = false;
  PlaybackStatus status = PlaybackStatus::kStopped;
  bool hasMetadata = false;
  std::vector<std::string> artists;
  std::string title;
};

class NowPlaying {
 public:
  // owner: the player's unique name on the bus (":1.42"), which every report names.
  void appeared(const std::string& owner);
  void reported(const std::string& owner, const PlayerReport& report);
  void vanished(const std::string& owner);

  std::string windowTitle() const;

 private:
  struct Seen {
    std::uint64_t appearedOrder = 0;
    // When it last started playing (while it plays) or stopped (since); 0: never seen playing.
    std::uint64_t playingOrder = 0;
    PlaybackStatus status = PlaybackStatus::kStopped;
    std::vector<std::string> artists;
    std::string title;
  };
  std::map<std::string, Seen> players_;
  std::uint64_t events_ = 0;
};

}  // namespace mpris
