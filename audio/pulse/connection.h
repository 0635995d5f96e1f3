#pragma once
// The connection to the sound server: one libpulse context on a threaded main loop. When the
// server goes away (killed, restarted, `pulseaudio -k`), the connection makes a new context and
// tries it again every kRetryIntervalUs, on the main loop's own thread and without waiting
// there, until a server answers; then it tells its listeners. A listener whose stream the
// server refuses or drops (a server back without a sink yet) asks for the same again: the same
// timer offers it the ready context every kRetryIntervalUs until it stops asking. Playback and
// capture streams alike are listeners.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace audio {

constexpr auto kServerConnectTimeout = std::chrono::seconds(3);
constexpr pa_usec_t kRetryIntervalUs = 250'000;

// Waits, with the main loop locked, until done() holds or the connect timeout passes. The lock
// is let go while sleeping so the main loop can make progress; never on the main-loop thread.
template <typename Done>
bool waitLocked(pa_threaded_mainloop* loop, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kServerConnectTimeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pa_threaded_mainloop_unlock(loop);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pa_threaded_mainloop_lock(loop);
  }
  return true;
}

// A timer on the main loop, firing delayUs from now; independent of any context, so it
// outlives a lost one. Main loop locked.
pa_time_event* newLoopTimer(pa_mainloop_api* api, pa_usec_t delayUs, pa_time_event_cb_t callback,
                            void* opaque);
void restartLoopTimer(pa_mainloop_api* api, pa_time_event* timer, pa_usec_t delayUs);

// Told that a server answers again after the connection was lost, or that a retry it asked for
// (PulseConnection::retryLaterLocked) is due: context is the ready context to open a stream on.
// Main-loop thread, loop locked; must not wait for the server.
class ServerListener {
 public:
  virtual void onServerBack(pa_context* context) = 0;
  // Told that the server's sinks, sources or defaults changed (a sink added or removed, the
  // default sink set, a sink's state). Main-loop thread, loop locked; must not wait.
  virtual void onServerChanged() {}
  // Told that a sink input (a playback stream, any client's) was made or changed: its volume,
  // its sink, its cork. Main-loop thread, loop locked; must not wait.
  virtual void onSinkInputChanged(std::uint32_t /*index*/) {}

 protected:
  ~ServerListener() = default;
};

class PulseConnection {
 public:
  PulseConnection() = default;
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Starts the main loop and connects (never spawning a server) within the connect timeout.
  // Returns false when no server answers (or the loop and its retry timer cannot be made).
  // Any thread but the loop's, once.
  bool connect();

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(loop_); }

  // The current context, ready or not; nullptr before connect(). Main loop locked.
  pa_context* contextLocked() const { return context_; }

  // Listeners are told onServerBack; removed before they are destroyed. Main loop locked.
  void addListenerLocked(ServerListener* listener);
  void removeListenerLocked(ServerListener* listener);

  // Offers listener the ready context again (onServerBack) in about kRetryIntervalUs, and
  // again after each interval in which it asks anew; a server lost meanwhile is reconnected
  // first. Cannot fail: the timer exists from connect() on. Main loop locked.
  void retryLaterLocked(ServerListener* listener);

  // Ends the retries, disconnects and frees the main loop. Every listener has been removed.
  void shutdown();

 private:
  static void onContextState(pa_context* context, void* opaque);
  static void onServerEvent(pa_context* context, pa_subscription_event_type_t type,
                            std::uint32_t index, void* opaque);
  void subscribeLocked();
  static void onRetryTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                           void* opaque);
  void dropContextLocked();
  void armRetryLocked();

  pa_threaded_mainloop* loop_ = nullptr;
  // Touched with the main loop locked (or on its thread).
  pa_context* context_ = nullptr;
  pa_time_event* retry_ = nullptr;  // made (disabled) by connect(), freed by shutdown()
  bool everReady_ = false;  // lost only after a first success: before it, connect() fails
  bool lost_ = false;       // the server went away and no new context is ready yet
  bool closing_ = false;
  std::vector<ServerListener*> listeners_;
  std::vector<ServerListener*> retrying_;  // listeners that asked for retryLaterLocked
};

}  // namespace audio
