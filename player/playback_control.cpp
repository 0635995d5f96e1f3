#include "player/playback_control.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>

namespace player {

namespace {

std::int64_t toUs(audio::Engine& engine, audio::Handle stream, std::uint64_t bytes) {
  const double seconds = engine.channelBytes2Seconds(stream, bytes);
  return seconds < 0 ? 0 : static_cast<std::int64_t>(std::llround(seconds * 1e6));
}

}  // namespace

PlaybackControl::PlaybackControl(audio::Engine& engine, std::vector<std::filesystem::path> tracks,
                                 Hooks hooks, std::FILE* out, std::FILE* err, const char* programName)
    : engine_(engine), given_(std::move(tracks)), tracks_(given_), hooks_(std::move(hooks)), out_(out),
      err_(err), programName_(programName), openFailures_(tracks_.size(), audio::kOk) {}

int PlaybackControl::startTrack(std::size_t index) {
  audio::Handle handle = 0;
  int openCode = openFailures_[index];
  if (openCode != audio::kOk) {
    // Found not to open while the one before played: its line and reason now, in its turn.
    handle = 0;
  } else if (preloaded_ != 0 && preloadedIndex_ == index) {
    handle = preloaded_;
    preloaded_ = 0;
  } else {
    handle = engine_.streamCreateFile(tracks_[index], 0, 0, audio::kStreamDefault);
    openCode = engine_.errorGetCode();
  }
  // The volume the user last chose, in ringbeat or in the mixer, goes on with the next track.
  if (const audio::Handle playing = stream(); handle != 0 && playing != 0) {
    const float volume = engine_.channelGetVolume(playing);
    if (volume >= 0.0f) chosenVolume_ = volume;
  }
  if (handle != 0 && chosenVolume_ >= 0.0f) engine_.channelSetVolume(handle, chosenVolume_);
  // As for one file: the code after the play request (kErrorHandle for a file that did not
  // open).
  engine_.channelPlay(handle, false);
  const int code = engine_.errorGetCode();
  std::fprintf(out_, "%d\n", code);
  std::fflush(out_);
  if (code != audio::kOk) {
    const char* reason = audio::errorText(openCode != audio::kOk ? openCode : code);
    if (tracks_.size() > 1) {
      std::fprintf(err_, "%s: skipped %s: %s\n", programName_, tracks_[index].c_str(), reason);
    } else if (err_) {
      // An empty name shows as "" rather than as nothing.
      const std::string name = tracks_[index].empty() ? "\"\"" : tracks_[index].string();
      std::fprintf(err_, "%s: cannot play %s: %s\n", programName_, name.c_str(), reason);
    }
    if (handle != 0) engine_.streamFree(handle);
    openFailures_[index] = audio::kOk;  // tried again when its turn comes again
    return code;
  }
  const audio::Handle previous = stream_.exchange(handle, std::memory_order_acq_rel);
  index_ = index;
  stopped_ = false;
  if (previous != 0) engine_.streamFree(previous);
  if (hooks_.trackStarted) hooks_.trackStarted(handle);
  if (analysis_) analysis_->requestRestart();
  if (paused_) {
    paused_ = false;
    if (analysis_) analysis_->setPaused(false);
    if (hooks_.pausedChanged) hooks_.pausedChanged(false);
  }
  return code;
}

bool PlaybackControl::startFrom(std::size_t index, int step) {
  for (std::size_t i = index; i < tracks_.size(); i += static_cast<std::size_t>(step)) {
    if (startTrack(i) == audio::kOk) {
      preloadNext();
      return true;
    }
  }
  return false;
}

void PlaybackControl::preloadNext() {
  if (preloaded_ != 0) engine_.streamFree(preloaded_);
  preloaded_ = 0;
  // What this track's end starts: the track again when it repeats, else the next one that
  // opens (after the last, the first when the tracks repeat), so that a file that does not
  // open costs no time at the end.
  std::vector<std::size_t> following;
  if (loop_ == Loop::kTrack) {
    following.push_back(index_);
  } else {
    for (std::size_t i = index_ + 1; i < tracks_.size(); ++i) following.push_back(i);
    if (loop_ == Loop::kPlaylist) {
      for (std::size_t i = 0; i <= index_ && i < tracks_.size(); ++i) following.push_back(i);
    }
  }
  for (const std::size_t i : following) {
    preloaded_ = engine_.streamCreateFile(tracks_[i], 0, 0, audio::kStreamDefault);
    if (preloaded_ != 0) {
      preloadedIndex_ = i;
      followWithPreloaded();
      return;
    }
    openFailures_[i] = engine_.errorGetCode();
  }
}

int PlaybackControl::start() {
  if (tracks_.empty()) {  // folders without audio: the line a file that does not open gives
    std::fprintf(out_, "%d\n", audio::kErrorHandle);
    std::fflush(out_);
    return audio::kErrorHandle;
  }
  int code = audio::kErrorHandle;
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    code = startTrack(i);
    if (code == audio::kOk) {
      preloadNext();
      return code;
    }
  }
  return code;
}

bool PlaybackControl::advanceAtEnd() {
  if (engine_.channelIsActive(stream()) != audio::kActiveStopped || stopped_) return true;
  if (loop_ == Loop::kTrack && startFrom(index_, 1)) return true;
  if (startFrom(index_ + 1, 1)) return true;
  return loop_ == Loop::kPlaylist && startFrom(0, 1);
}

void PlaybackControl::followWithPreloaded() {
  // The preloaded track is what the end starts (those before it that did not open are only
  // reported then). Formats that differ leave no link: it opens its own stream at the end.
  engine_.channelSetNext(stream(), preloaded_);
}

void PlaybackControl::setLoop(Loop loop) {
  loop_ = loop;
  // What follows the end changed with it.
  if (stream() != 0) preloadNext();
}

void PlaybackControl::cycleLoop() {
  switch (loop_) {
    case Loop::kNone: return setLoop(Loop::kTrack);
    case Loop::kTrack: return setLoop(Loop::kPlaylist);
    case Loop::kPlaylist: return setLoop(Loop::kNone);
  }
}

void PlaybackControl::setShuffle(bool shuffle) {
  if (shuffle == shuffle_) return;
  shuffle_ = shuffle;
  const std::filesystem::path current = index_ < tracks_.size() ? tracks_[index_] : std::filesystem::path();
  if (shuffle) {
    // The current track first, the others after it in a random order; before the first
    // track, all of them.
    tracks_ = given_;
    const bool playing = stream() != 0;
    const auto found = std::find(tracks_.begin(), tracks_.end(), current);
    if (playing && found != tracks_.end()) std::iter_swap(tracks_.begin(), found);
    std::shuffle(tracks_.begin() + (playing && !tracks_.empty() ? 1 : 0), tracks_.end(),
                 std::mt19937(std::random_device{}()));
    index_ = 0;
  } else {
    tracks_ = given_;
    const auto found = std::find(tracks_.begin(), tracks_.end(), current);
    index_ = found != tracks_.end() ? static_cast<std::size_t>(found - tracks_.begin()) : 0;
  }
  // What was learnt of the files' opening and the one opened ahead belong to the old order.
  std::fill(openFailures_.begin(), openFailures_.end(), audio::kOk);
  preloadNext();
}

void PlaybackControl::setPaused(bool paused) {
  stopped_ = false;
  if (paused == paused_) return;
  if (paused ? !engine_.channelPause(stream()) : !engine_.channelPlay(stream(), false)) return;
  paused_ = paused;
  if (analysis_) analysis_->setPaused(paused);
  if (hooks_.pausedChanged) hooks_.pausedChanged(paused);
}

void PlaybackControl::playPause() { setPaused(!paused_); }
void PlaybackControl::play() { setPaused(false); }
void PlaybackControl::pause() { setPaused(true); }

void PlaybackControl::stop() {
  setPaused(true);
  seekTo(0);
  stopped_ = true;
}

void PlaybackControl::next() {
  if (index_ + 1 < tracks_.size()) {
    startFrom(index_ + 1, 1);
  } else if (loop_ == Loop::kPlaylist) {
    startFrom(0, 1);
  }
}

void PlaybackControl::previous() {
  // From index_ - 1 down to 0: the unsigned index wraps past 0 and ends the loop.
  if (index_ > 0) startFrom(index_ - 1, -1);
}

void PlaybackControl::seekTo(std::int64_t positionUs) {
  const audio::Handle handle = stream();
  audio::ChannelInfo info;
  if (!engine_.channelGetInfo(handle, &info)) return;
  const std::uint64_t length = engine_.channelGetLength(handle, audio::kPosByte);
  const std::uint64_t frameBytes = static_cast<std::uint64_t>(info.channels) * 2;
  const auto frame = static_cast<std::uint64_t>(std::max<std::int64_t>(positionUs, 0)) *
                     static_cast<std::uint64_t>(info.rateHz) / 1'000'000;
  const std::uint64_t bytes = std::min(frame * frameBytes, length);
  stopped_ = false;
  if (!engine_.channelSetPosition(handle, bytes, audio::kPosByte)) return;
  ++seekCount_;
  // The tempo and the detector's history start again from the new place.
  if (analysis_) analysis_->requestRestart();
}

void PlaybackControl::seekBy(std::int64_t deltaUs) {
  const audio::Handle handle = stream();
  seekTo(toUs(engine_, handle, engine_.channelGetPosition(handle, audio::kPosByte)) + deltaUs);
}

int PlaybackControl::topVolumePercent() const {
  const float top = engine_.channelGetMaxVolume(stream());
  if (top < 0.0f) return kMaxVolumePercent;
  return std::min(kMaxVolumePercent, static_cast<int>(std::lround(top * 100.0f)));
}

void PlaybackControl::setVolume(double volume) {
  // NaN counts as 0, as below the range.
  const double wanted = volume > 0.0 ? std::min(volume, topVolumePercent() / 100.0) : 0.0;
  setVolumePercent(std::lround(wanted * 100.0));
}

void PlaybackControl::setVolumePercent(long percent) {
  const float volume = static_cast<float>(percent) / 100.0f;
  if (!engine_.channelSetVolume(stream(), volume)) return;
  chosenVolume_ = volume;
}

void PlaybackControl::stepVolume(int steps) {
  const float now = engine_.channelGetVolume(stream());
  if (now < 0.0f) return;
  const long current = std::lround(now * 100.0);
  const long step = static_cast<long>(steps) * kVolumeStepPercent;
  // A mixer may have gone above the keys' top: Up then leaves it there.
  const long top = topVolumePercent();
  if (step > 0 && current >= top) return;
  setVolumePercent(std::clamp(current + step, 0L, top));
}

void PlaybackControl::run(const PlayerCommand& command) {
  using Kind = PlayerCommand::Kind;
  switch (command.kind) {
    case Kind::kPlayPause: return playPause();
    case Kind::kPlay: return play();
    case Kind::kPause: return pause();
    case Kind::kStop: return stop();
    case Kind::kNext: return next();
    case Kind::kPrevious: return previous();
    case Kind::kSeekTo: return seekTo(command.us);
    case Kind::kSeekBy: return seekBy(command.us);
    case Kind::kSetVolume: return setVolume(command.volume);
    case Kind::kStepVolume: return stepVolume(command.steps);
    case Kind::kSetLoop: return setLoop(command.loop);
    case Kind::kCycleLoop: return cycleLoop();
    case Kind::kSetShuffle: return setShuffle(command.shuffle);
    case Kind::kToggleShuffle: return setShuffle(!shuffle_);
  }
}

PlaybackControl::State PlaybackControl::state() const {
  State state;
  const audio::Handle handle = stream();
  state.positionUs = toUs(engine_, handle, engine_.channelGetPosition(handle, audio::kPosByte));
  state.lengthUs = toUs(engine_, handle, engine_.channelGetLength(handle, audio::kPosByte));
  const bool ended = engine_.channelIsActive(handle) == audio::kActiveStopped;
  state.status = stopped_ || ended ? Status::kStopped : paused_ ? Status::kPaused : Status::kPlaying;
  state.trackIndex = static_cast<int>(index_);
  if (index_ < tracks_.size()) state.file = tracks_[index_];
  // In whole percent, as the mixers show it (pactl's 30 % is 0.29999 of the server's 100 %).
  const float volume = engine_.channelGetVolume(handle);
  state.volume = volume >= 0.0f ? static_cast<double>(std::lround(volume * 100.0)) / 100.0 : 1.0;
  state.canGoNext = index_ + 1 < tracks_.size() || (loop_ == Loop::kPlaylist && !tracks_.empty());
  state.loop = loop_;
  state.shuffle = shuffle_;
  state.canGoPrevious = index_ > 0;
  state.seekCount = seekCount_;
  return state;
}

bool CurrentTrackSource::readSpectrum(beat::SpectrumFrame* frame) {
  std::uint64_t position = 0;
  if (!control_.engine().channelGetSpectrum(control_.stream(), frame->magnitudes.data(),
                                            &position)) {
    return false;
  }
  frame->positionFrames = position;
  return true;
}

std::uint64_t CurrentTrackSource::positionFrames() {
  return control_.engine().channelGetPositionFrames(control_.stream());
}

std::uint64_t CurrentTrackSource::lengthFrames() {
  audio::ChannelInfo info;
  return control_.engine().channelGetInfo(control_.stream(), &info) ? info.lengthFrames
                                                                      : beat::kInvalidFrames;
}

int CurrentTrackSource::rateHz() {
  audio::ChannelInfo info;
  return control_.engine().channelGetInfo(control_.stream(), &info) ? info.rateHz : 0;
}

}  // namespace player
