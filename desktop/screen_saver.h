#pragma once
// Holding off the screen saver and screen blanking while the track plays, through the
// desktop's org.freedesktop.ScreenSaver service on the session bus.

#include <cstdint>

typedef struct _GDBusConnection GDBusConnection;

namespace desktop {

// One per process, owned by its host; main thread only. Going, it lets the screen saver run
// again: the host that ends with exit() (freeglut's loop) destroys it from an exit handler.
class ScreenSaver {
 public:
  ScreenSaver() = default;
  ~ScreenSaver();
  ScreenSaver(const ScreenSaver&) = delete;
  ScreenSaver& operator=(const ScreenSaver&) = delete;

  // Asks the service to inhibit the screen saver for applicationName, giving reason (both
  // UTF-8). Where there is no session bus, no such service, or it answers with an error
  // within a second, nothing happens and nothing is printed; a bus is never started for it.
  // Called again after release, it asks again on the same connection; while inhibited,
  // nothing.
  void inhibit(const char* applicationName, const char* reason);

  // Lets the screen saver run again (a paused track); nothing when nothing is inhibited.
  void release();

 private:
  // Asks for an inhibition on connection_; true when the service gave one.
  bool askToInhibit(const char* applicationName, const char* reason);

  // Kept from the first inhibition on: the inhibition lasts as long as the connection.
  GDBusConnection* connection_ = nullptr;
  std::uint32_t cookie_ = 0;
  bool inhibited_ = false;
};

}  // namespace desktop
