#pragma once
// The window program's side of the desktop's player controls: the MPRIS service on the
// session bus, told what the track is and where it stands, and its commands carried out, both
// on the player's thread (freeglut's, a timer of the host's every kPublishPeriodMs), never on
// the sound server's.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "desktop/mpris/service.h"
#include "player/playback_control.h"

namespace player {

inline constexpr unsigned kPublishPeriodMs = 50;

class DesktopControls {
 public:
  // What the player itself cannot do: Quit ends the run as the window's close button does,
  // Raise brings the window to the front.
  struct Hooks {
    std::function<void()> quit;
    std::function<void()> raise;
  };

  // The service on the session bus for player, driven as the window's keys drive it: play,
  // pause, stop, seek, volume and tracks; its state, the track's tags with it, published as
  // it changes. Null without a session bus. player must outlive the controls.
  static std::unique_ptr<DesktopControls> start(PlaybackControl& player, Hooks hooks);

  DesktopControls(PlaybackControl& player, const std::string& busAddress, Hooks hooks);
  ~DesktopControls();
  DesktopControls(const DesktopControls&) = delete;
  DesktopControls& operator=(const DesktopControls&) = delete;

  // The commands that came in since the last call carried out, then the state published.
  void tick();

 private:
  class Commands;

  PlaybackControl& control_;
  int trackIndex_ = -1;  // of the track published
  std::uint64_t lastTrackId_ = 0;
  mpris::PlayerState state_;
  std::unique_ptr<Commands> commands_;
  // Last, so that it goes first: no command arrives for a player already gone. Its going ends
  // the service's thread and removes the cover art.
  std::unique_ptr<mpris::MprisService> service_;
};

}  // namespace player
