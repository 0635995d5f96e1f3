#pragma once
// What a method call or a property write of the desktop asks the player to do. Pure: the
// service queues the answer on the bus's thread and delivers it on the host's.
//
// Rules (MPRIS's):
// - Nothing is asked while CanControl is false; PlayPause and Play need CanPlay, Pause needs
//   CanPause (PlayPause while playing too), Next/Previous need CanGoNext/CanGoPrevious, Seek
//   and SetPosition need CanSeek. Stop is always allowed. A call refused this way is no error.
// - Seek(offset) counts from the current position: a target before 0 is 0, a target past the
//   track's end is Next, and past the end of the last track (CanGoNext false) Stop.
// - SetPosition(trackid, position) is ignored unless trackid is the current track's and the
//   position lies within 0 to the track's length.
// - A Volume written below 0 (or NaN) is 0; above 1 is passed on (the player has its own top).
// - Quit and Raise are always passed on.

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>

#include "desktop/mpris/player.h"

namespace mpris {

struct Command {
  enum class Kind { kPlayPause, kPlay, kPause, kStop, kNext, kPrevious, kSeekTo, kSetVolume,
                    kSetLoopStatus, kSetShuffle, kQuit, kRaise };
  Kind kind;
  std::int64_t positionUs = 0;  // kSeekTo
  double volume = 0;            // kSetVolume
  LoopStatus loopStatus = LoopStatus::kNone;  // kSetLoopStatus
  bool shuffle = false;                       // kSetShuffle
};

// For a method of org.mpris.MediaPlayer2 or org.mpris.MediaPlayer2.Player with its
// parameters (a tuple, as GDBus hands them over), given the state last pushed; nothing when
// the call asks nothing now.
std::optional<Command> commandForCall(const std::string& method, GVariant* parameters,
                                      const PlayerState& state, std::int64_t nowUs);

// For a write of the Player's Volume property.
std::optional<Command> commandForVolume(double volume, const PlayerState& state);

// For a write of a writable Player property (Volume, LoopStatus, Shuffle) with value. Sets
// *refusal and returns nothing when the write is refused: "read-only" (another property or a
// value of the wrong type), "invalid" (a LoopStatus other than None, Track, Playlist) or
// "no control" (CanControl false).
std::optional<Command> commandForPropertyWrite(const std::string& name, GVariant* value,
                                               const PlayerState& state, std::string* refusal);

void deliver(const Command& command, Player& player);

}  // namespace mpris
