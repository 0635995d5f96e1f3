#pragma once
// What the player is asked to do, whoever asks: the window's keys and the desktop's player
// controls (MPRIS) both come down to these, and PlaybackControl::run carries them out.

#include <cstdint>

namespace player {

// What follows a track's end: the next track and the end of the run after the last (kNone),
// the same track again (kTrack), or the first after the last (kPlaylist).
enum class LoopMode { kNone, kTrack, kPlaylist };

struct PlayerCommand {
  enum class Kind {
    kPlayPause, kPlay, kPause,
    kStop,           // paused at the start of the track
    kNext, kPrevious,
    kSeekTo,         // to us, 0..the track's length
    kSeekBy,         // by us, negative back
    kSetVolume,      // to volume (1: the mixer's 100 %)
    kStepVolume,     // by steps of PlaybackControl::kVolumeStepPercent, negative down
    kSetLoop,        // to loop
    kCycleLoop,      // none, track, playlist, none ...
    kSetShuffle,     // to shuffle
    kToggleShuffle,
  };
  Kind kind;
  std::int64_t us = 0;
  double volume = 0;
  int steps = 0;
  LoopMode loop = LoopMode::kNone;
  bool shuffle = false;
};

}  // namespace player
