#pragma once
// The desktop's players as `--listen` follows them: every org.mpris.MediaPlayer2.* name on the
// bus, its PlaybackStatus and Metadata read when it appears and followed through its
// PropertiesChanged, reduced by NowPlaying to one window title. A thin GDBus layer on a GLib
// context and thread of its own, as the service is.

#include <mutex>
#include <string>
#include <thread>

#include "desktop/mpris/now_playing.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GVariant GVariant;

namespace mpris {

class PlayerWatcher {
 public:
  // Connects to the bus at busAddress and starts following on the watcher's thread; returns at
  // once. An empty address or a bus that cannot be reached leaves the title empty.
  explicit PlayerWatcher(std::string busAddress);
  ~PlayerWatcher();
  PlayerWatcher(const PlayerWatcher&) = delete;
  PlayerWatcher& operator=(const PlayerWatcher&) = delete;

  // NowPlaying's title for what the bus said last. Any thread.
  std::string windowTitle() const;

  struct Handlers;

 private:
  void run();
  void readPlayer(const std::string& owner);  // the watcher's thread
  void report(const std::string& owner, GVariant* properties);
  void vanished(const std::string& owner);

  const std::string busAddress_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;  // the watcher's thread only
  NowPlaying nowPlaying_;                  // the watcher's thread only

  mutable std::mutex mutex_;
  std::string title_;  // guarded by mutex_

  std::thread thread_;
};

}  // namespace mpris
