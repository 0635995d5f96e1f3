#include "player/desktop_controls.h"

#include <chrono>
#include <utility>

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

mpris::PlaybackStatus statusOf(PlaybackControl::Status status) {
  switch (status) {
    case PlaybackControl::Status::kPlaying: return mpris::PlaybackStatus::kPlaying;
    case PlaybackControl::Status::kPaused: return mpris::PlaybackStatus::kPaused;
    case PlaybackControl::Status::kStopped: break;
  }
  return mpris::PlaybackStatus::kStopped;
}

std::int64_t steadyNowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The track's tags, length and cover.
mpris::Track trackOf(const PlaybackControl::State& now, std::uint64_t id) {
  const library::TrackTags tags = library::readTrackTags(now.file, /*withCoverArt=*/true);
  mpris::Track track;
  track.id = id;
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

}  // namespace

// The desktop's commands, as the keys' are: each one PlayerCommand.
class DesktopControls::Commands final : public mpris::Player {
 public:
  Commands(PlaybackControl& control, Hooks hooks) : control_(control), hooks_(std::move(hooks)) {}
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
  void quit() override {
    if (hooks_.quit) hooks_.quit();
  }
  void raise() override {
    if (hooks_.raise) hooks_.raise();
  }

 private:
  using Kind = PlayerCommand::Kind;
  void run(const PlayerCommand& command) { control_.run(command); }
  PlaybackControl& control_;
  const Hooks hooks_;
};

std::unique_ptr<DesktopControls> DesktopControls::start(PlaybackControl& player, Hooks hooks) {
  const std::string address = desktop::sessionBusAddress();
  if (address.empty()) return nullptr;
  return std::make_unique<DesktopControls>(player, address, std::move(hooks));
}

DesktopControls::DesktopControls(PlaybackControl& player, const std::string& busAddress,
                                 Hooks hooks)
    : control_(player), commands_(std::make_unique<Commands>(player, std::move(hooks))) {
  state_.status = mpris::PlaybackStatus::kPlaying;
  // Play while playing is allowed and does nothing; clients such as playerctl pass over a
  // player that cannot play.
  state_.canPlay = true;
  state_.canPause = true;
  state_.canSeek = true;
  service_ = std::make_unique<mpris::MprisService>(busAddress, mpris::Identity{});
}

DesktopControls::~DesktopControls() = default;

void DesktopControls::tick() {
  service_->deliverCommands(*commands_);
  const PlaybackControl::State now = control_.state();
  if (now.trackIndex != trackIndex_) {
    trackIndex_ = now.trackIndex;
    // A new id for every track played.
    state_.track = trackOf(now, ++lastTrackId_);
  }
  state_.sampledAtUs = steadyNowUs();
  state_.positionUs = now.positionUs;
  state_.status = statusOf(now.status);
  state_.seekCount = now.seekCount;
  state_.volume = now.volume;
  state_.loopStatus = loopStatusOf(now.loop);
  state_.shuffle = now.shuffle;
  state_.canGoNext = now.canGoNext;
  state_.canGoPrevious = now.canGoPrevious;
  state_.canSeek = now.canSeek;
  service_->publish(state_);
}

}  // namespace player
