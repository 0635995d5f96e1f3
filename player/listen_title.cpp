#include "player/listen_title.h"

#include <utility>

#include "desktop/session_bus.h"

namespace player {

std::unique_ptr<ListenTitle> ListenTitle::start() {
  const std::string address = desktop::sessionBusAddress();
  if (address.empty()) return nullptr;
  return std::make_unique<ListenTitle>(address);
}

bool ListenTitle::changed(std::string* title) {
  std::string now = watcher_.windowTitle();
  if (now == shown_) return false;
  shown_ = now;
  *title = std::move(now);
  return true;
}

}  // namespace player
