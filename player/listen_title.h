#pragma once
// `--listen`'s window title: what the desktop's active player plays, "Artist — Title"
// (desktop/mpris/now_playing.h), asked for by the host every kTitlePollMs on its window's
// thread, which sets the title it is given.

#include <memory>
#include <string>

#include "desktop/mpris/player_watcher.h"

namespace player {

inline constexpr unsigned kTitlePollMs = 100;

class ListenTitle {
 public:
  // Following the players on the session bus; null without a session bus (the title then
  // stays empty).
  static std::unique_ptr<ListenTitle> start();

  explicit ListenTitle(const std::string& busAddress) : watcher_(busAddress) {}

  // True, with *title, when the title to show is not the one shown last (at first: when it is
  // not empty). Going, it ends the watcher's thread.
  bool changed(std::string* title);

 private:
  mpris::PlayerWatcher watcher_;
  std::string shown_;
};

}  // namespace player
