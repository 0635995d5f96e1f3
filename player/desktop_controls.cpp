#include "player/desktop_controls.h"

#include <GL/freeglut.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "desktop/mpris/service.h"
#include "desktop/session_bus.h"
#include "library/track_tags.h"

namespace player {

namespace {

LoopMode loopOf(mpris::LoopStatus status) {
  switch (status) {
    case mpris::LoopStatus::kTrack: return LoopMode::kTrack;
    case mpris::LoopStatus::kPlaylist: return LoopMode::kPlaylist;
    case mpris::LoopStatus::kNone: break;
  }
  return LoopMode::kNone;
}

mpris::LoopStatus loopStatusOf(LoopMode loop) {
  switch (loop) {
    case LoopMode::kTrack: return mpris::LoopStatus::kTrack;
    case LoopMode::kPlaylist: return mpris::LoopStatus::kPlaylist;
    case LoopMode::kNone: break;
  }
  return mpris::LoopStatus::kNone;
}

// The desktop's commands, as the keys' are: each one PlayerCommand.
class WindowPlayer : public mpris::Player {
 public:
  explicit WindowPlayer(PlaybackControl& control) : control_(control) {}
  void playPause() override { run({Kind::kPlayPause}); }
  void play() override { run({Kind::kPlay}); }
  void pause() override { run({Kind::kPause}); }
  void stop() override { run({Kind::kStop}); }
  void next() override { run({Kind::kNext}); }
  void previous() override { run({Kind::kPrevious}); }
  void seekTo(std::int64_t positionUs) override { run({Kind::kSeekTo, positionUs}); }
  void setVolume(double volume) override { run({Kind::kSetVolume, 0, volume}); }
  void setLoopStatus(mpris::LoopStatus status) override {
    PlayerCommand command{Kind::kSetLoop};
    command.loop = loopOf(status);
    run(command);
  }
  void setShuffle(bool shuffle) override {
    PlayerCommand command{Kind::kSetShuffle};
    command.shuffle = shuffle;
    run(command);
  }
  void quit() override { glutLeaveMainLoop(); }
  void raise() override { glutPopWindow(); }

 private:
  using Kind = PlayerCommand::Kind;
  void run(const PlayerCommand& command) { control_.run(command); }
  PlaybackControl& control_;
};

mpris::PlaybackStatus statusOf(PlaybackControl::Status status) {
  switch (status) {
    case PlaybackControl::Status::kPlaying: return mpris::PlaybackStatus::kPlaying;
    case PlaybackControl::Status::kPaused: return mpris::PlaybackStatus::kPaused;
    case PlaybackControl::Status::kStopped: break;
  }
  return mpris::PlaybackStatus::kStopped;
}

struct Controls {
  explicit Controls(PlaybackControl& control) : control(control), player(control) {}
  PlaybackControl& control;
  int trackIndex = -1;  // of the track published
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

// The track's tags, length and cover; a new id for every track played.
mpris::Track trackOf(const PlaybackControl::State& now) {
  static std::uint64_t lastId = 0;
  const library::TrackTags tags = library::readTrackTags(now.file, /*withCoverArt=*/true);
  mpris::Track track;
  track.id = ++lastId;
  std::error_code error;
  track.file = std::filesystem::absolute(now.file, error);
  const std::string title = tags.value("title");
  track.title = title.empty() ? now.file.filename().string() : title;
  track.artist = tags.value("artist");
  track.album = tags.value("album");
  track.trackNumber = tags.trackNumber;
  track.lengthUs = now.lengthUs;
  if (!tags.coverArt.empty()) {
    track.coverArt = std::make_shared<mpris::CoverArt>(
        mpris::CoverArt{tags.coverArt, tags.coverArtMimeType});
  }
  return track;
}

void publishTick(int) {
  Controls& c = *controls;
  c.service->deliverCommands(c.player);
  const PlaybackControl::State now = c.control.state();
  if (now.trackIndex != c.trackIndex) {
    c.trackIndex = now.trackIndex;
    c.state.track = trackOf(now);
  }
  c.state.sampledAtUs = steadyNowUs();
  c.state.positionUs = now.positionUs;
  c.state.status = statusOf(now.status);
  c.state.seekCount = now.seekCount;
  c.state.volume = now.volume;
  c.state.loopStatus = loopStatusOf(now.loop);
  c.state.shuffle = now.shuffle;
  c.state.canGoNext = now.canGoNext;
  c.state.canGoPrevious = now.canGoPrevious;
  c.state.canSeek = now.canSeek;
  c.service->publish(c.state);
  glutTimerFunc(kPublishPeriodMs, publishTick, 0);
}

void removeAtExit() {
  delete controls;
  controls = nullptr;
}

}  // namespace

void startDesktopControls(PlaybackControl& player) {
  const std::string address = desktop::sessionBusAddress();
  if (controls || address.empty()) return;
  controls = new Controls(player);
  controls->state.status = mpris::PlaybackStatus::kPlaying;
  // Play while playing is allowed and does nothing; clients such as playerctl pass over a
  // player that cannot play.
  controls->state.canPlay = true;
  controls->state.canPause = true;
  controls->state.canSeek = true;
  controls->service = std::make_unique<mpris::MprisService>(address, mpris::Identity{});
  // freeglut ends the program with exit(), so the cover art goes with the exit handlers.
  std::atexit(removeAtExit);
  publishTick(0);
}

}  // namespace player
