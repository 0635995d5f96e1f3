#pragma once
// The player on the session bus as MPRIS sees it: org.mpris.MediaPlayer2.ringbeat, or
// org.mpris.MediaPlayer2.ringbeat.instance<PID> when another process holds that name, with the
// root and Player interfaces at /org/mpris/MediaPlayer2. A thin GDBus layer over properties.h
// and commands.h.
//
// Threads: the service runs a GLib main context of its own on a thread of its own, where every
// bus call is answered and every signal sent; the host's thread (freeglut's, which owns the
// program's main loop) pushes state in and takes the commands out. When the bus goes away the
// thread ends and the service only keeps taking state: the program plays on.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "desktop/mpris/commands.h"
#include "desktop/mpris/cover_art_folder.h"
#include "desktop/mpris/player.h"
#include "desktop/mpris/properties.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace mpris {

inline constexpr const char* kBusName = "org.mpris.MediaPlayer2.ringbeat";

// The name to take when kBusName is taken.
std::string instanceBusName(long pid);

class MprisService {
 public:
  // Connects to the bus at busAddress (a D-Bus address, e.g. the session bus's) and takes the
  // name on the service's thread; returns at once. An empty address or a bus that cannot be
  // reached leaves the service without a bus.
  MprisService(std::string busAddress, Identity identity);
  // Leaves the bus, ends the thread, removes the cover art's files.
  ~MprisService();
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  // The player's state now; the bus sees it within one pass of the service's loop. Any thread
  // but a sound server's callback (it locks).
  void publish(const PlayerState& state);

  // Hands the commands asked since the last call to player, in order. The host's thread.
  void deliverCommands(Player& player);

  // The name owned on the bus; empty before it is owned, and without a bus.
  std::string busName() const;

  // For the service's thread: the handlers GDBus calls.
  struct Handlers;

 private:
  void run();
  void update();        // the service's thread: takes the pushed state, sends the changes
  void scheduleUpdate();  // under mutex_
  void queue(const std::optional<Command>& command);
  bool takeName(GDBusConnection* connection);

  const std::string busAddress_;
  const Identity identity_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;

  mutable std::mutex mutex_;
  PlayerState pushed_;            // guarded by mutex_
  bool updateScheduled_ = false;  // guarded by mutex_
  std::deque<Command> commands_;  // guarded by mutex_
  std::string busName_;           // guarded by mutex_

  // The service's thread only.
  GDBusConnection* connection_ = nullptr;
  PlayerState current_;
  std::string artUrl_;
  CoverArtFolder coverArt_;

  std::thread thread_;
};

}  // namespace mpris
