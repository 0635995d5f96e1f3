#include "app/desktop_controls.h"

#include <GL/freeglut.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/mpris/service.h"
#include "app/session_bus.h"
#include "audio/track_tags.h"

namespace {

class WindowPlayer : public mpris::Player {
 public:
  void playPause() override {}
  void play() override {}
  void pause() override {}
  void stop() override {}
  void next() override {}
  void previous() override {}
  void seekTo(std::int64_t) override {}
  void setVolume(double) override {}
  void quit() override { glutLeaveMainLoop(); }
  void raise() override { glutPopWindow(); }
};

struct Controls {
  audio::Engine* engine = nullptr;
  audio::Handle stream = 0;
  mpris::PlayerState state;
  WindowPlayer player;
  // Last, so that it goes first at exit: no command arrives for a player already gone.
  std::unique_ptr<mpris::MprisService> service;
};

// Lives until the exit: its destructor ends the service's thread and removes the cover art.
Controls* controls = nullptr;

std::int64_t steadyNowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t streamUs(audio::Engine& engine, audio::Handle stream, std::uint64_t bytes) {
  return static_cast<std::int64_t>(engine.channelBytes2Seconds(stream, bytes) * 1e6);
}

void publishTick(int) {
  Controls& c = *controls;
  c.service->deliverCommands(c.player);
  c.state.sampledAtUs = steadyNowUs();
  c.state.positionUs =
      streamUs(*c.engine, c.stream, c.engine->channelGetPosition(c.stream, audio::kPosByte));
  c.service->publish(c.state);
  glutTimerFunc(kPublishPeriodMs, publishTick, 0);
}

void removeAtExit() {
  delete controls;
  controls = nullptr;
}

}  // namespace

void startDesktopControls(audio::Engine& engine, audio::Handle stream,
                          const std::filesystem::path& file) {
  const std::string address = sessionBusAddress();
  if (controls || address.empty()) return;
  controls = new Controls;
  controls->engine = &engine;
  controls->stream = stream;
  const audio::TrackTags tags = audio::readTrackTags(file);
  mpris::Track track;
  track.id = 1;
  std::error_code error;
  track.file = std::filesystem::absolute(file, error);
  track.title = tags.title.empty() ? file.filename().string() : tags.title;
  track.artist = tags.artist;
  track.album = tags.album;
  track.lengthUs = streamUs(engine, stream, engine.channelGetLength(stream, audio::kPosByte));
  if (!tags.coverArt.empty()) {
    track.coverArt = std::make_shared<mpris::CoverArt>(
        mpris::CoverArt{tags.coverArt, tags.coverArtMimeType});
  }
  controls->state.status = mpris::PlaybackStatus::kPlaying;
  // Play while playing is allowed and does nothing; clients such as playerctl pass over a
  // player that cannot play.
  controls->state.canPlay = true;
  controls->state.track = track;
  controls->service = std::make_unique<mpris::MprisService>(address, mpris::Identity{});
  // freeglut ends the program with exit(), so the cover art goes with the exit handlers.
  std::atexit(removeAtExit);
  publishTick(0);
}
