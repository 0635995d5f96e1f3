#include "app/playback_control.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

std::int64_t toUs(audio::Handle stream, std::uint64_t bytes) {
  const double seconds = audio::channelBytes2Seconds(stream, bytes);
  return seconds < 0 ? 0 : static_cast<std::int64_t>(std::llround(seconds * 1e6));
}

}  // namespace

PlaybackControl::PlaybackControl(audio::Handle stream, analysis::AnalysisSession& analysis,
                                 std::function<void(bool paused)> pausedChanged)
    : stream_(stream), analysis_(analysis), pausedChanged_(std::move(pausedChanged)) {
  const float volume = audio::channelGetVolume(stream);
  if (volume >= 0.0f) volumePercent_ = static_cast<int>(std::lround(volume * 100.0f));
}

void PlaybackControl::setPaused(bool paused) {
  stopped_ = false;
  if (paused == paused_) return;
  if (paused ? !audio::channelPause(stream_) : !audio::channelPlay(stream_, false)) return;
  paused_ = paused;
  analysis_.setPaused(paused);
  if (pausedChanged_) pausedChanged_(paused);
}

void PlaybackControl::playPause() { setPaused(!paused_); }
void PlaybackControl::play() { setPaused(false); }
void PlaybackControl::pause() { setPaused(true); }

void PlaybackControl::stop() {
  setPaused(true);
  seekTo(0);
  stopped_ = true;
}

void PlaybackControl::next() {}
void PlaybackControl::previous() {}

void PlaybackControl::seekTo(std::int64_t positionUs) {
  audio::ChannelInfo info;
  if (!audio::channelGetInfo(stream_, &info)) return;
  const std::uint64_t length = audio::channelGetLength(stream_, audio::kPosByte);
  const std::uint64_t frameBytes = static_cast<std::uint64_t>(info.channels) * 2;
  const auto frame = static_cast<std::uint64_t>(std::max<std::int64_t>(positionUs, 0)) *
                     static_cast<std::uint64_t>(info.rateHz) / 1'000'000;
  const std::uint64_t bytes = std::min(frame * frameBytes, length);
  stopped_ = false;
  if (!audio::channelSetPosition(stream_, bytes, audio::kPosByte)) return;
  ++seekCount_;
  // The tempo and the detector's history start again from the new place.
  analysis_.requestRestart();
}

void PlaybackControl::seekBy(std::int64_t deltaUs) {
  seekTo(toUs(stream_, audio::channelGetPosition(stream_, audio::kPosByte)) + deltaUs);
}

void PlaybackControl::setVolume(double volume) {
  const int percent = std::clamp(static_cast<int>(std::lround(volume * 100.0)), 0, 100);
  if (!audio::channelSetVolume(stream_, static_cast<float>(percent) / 100.0f)) return;
  volumePercent_ = percent;
}

void PlaybackControl::stepVolume(int steps) {
  setVolume((volumePercent_ + steps * kVolumeStepPercent) / 100.0);
}

void PlaybackControl::run(render::WindowCommand command) {
  using render::WindowCommand;
  constexpr std::int64_t kMsUs = 1000;
  switch (command) {
    case WindowCommand::kPlayPause: return playPause();
    case WindowCommand::kSeekBack: return seekBy(-render::kSeekStepMs * kMsUs);
    case WindowCommand::kSeekForward: return seekBy(render::kSeekStepMs * kMsUs);
    case WindowCommand::kSeekBackLong: return seekBy(-render::kLongSeekStepMs * kMsUs);
    case WindowCommand::kSeekForwardLong: return seekBy(render::kLongSeekStepMs * kMsUs);
    case WindowCommand::kSeekToStart: return seekTo(0);
    case WindowCommand::kVolumeUp: return stepVolume(1);
    case WindowCommand::kVolumeDown: return stepVolume(-1);
    case WindowCommand::kNextTrack: return next();
    case WindowCommand::kPreviousTrack: return previous();
    default: return;
  }
}

PlaybackControl::State PlaybackControl::state() const {
  State state;
  const std::uint64_t position = audio::channelGetPosition(stream_, audio::kPosByte);
  const std::uint64_t length = audio::channelGetLength(stream_, audio::kPosByte);
  state.positionUs = toUs(stream_, position);
  state.lengthUs = toUs(stream_, length);
  const bool ended = audio::channelIsActive(stream_) == audio::kActiveStopped;
  state.status = stopped_ || ended ? Status::kStopped : paused_ ? Status::kPaused : Status::kPlaying;
  state.volume = volumePercent_ / 100.0;
  state.seekCount = seekCount_;
  return state;
}
