#include "player/listen_title.h"

#include <GL/freeglut.h>

#include <cstdlib>
#include <string>

#include "desktop/mpris/player_watcher.h"
#include "desktop/session_bus.h"
#include "window/window_title.h"

namespace player {

namespace {

struct Title {
  explicit Title(const std::string& address) : watcher(address) {}
  mpris::PlayerWatcher watcher;
  std::string shown;
};

// Lives until the exit: its destructor ends the watcher's thread.
Title* title = nullptr;

void pollTitle(int) {
  const std::string now = title->watcher.windowTitle();
  if (now != title->shown) {
    title->shown = now;
    window::setWindowTitle(now);
  }
  glutTimerFunc(kTitlePollMs, pollTitle, 0);
}

void stopAtExit() {
  delete title;
  title = nullptr;
}

}  // namespace

void startListenTitle() {
  const std::string address = desktop::sessionBusAddress();
  if (title || address.empty()) return;
  title = new Title(address);
  std::atexit(stopAtExit);
  glutTimerFunc(kTitlePollMs, pollTitle, 0);
}

}  // namespace player
