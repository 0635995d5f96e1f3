#pragma once
// The values of the MPRIS properties for a pushed PlayerState, and which of them a new state
// changes. GVariants, but no bus: the service hands these out as they are.
//
// Rules:
// - Position is the pushed position counted on by the steady clock while playing, held at 0
//   and at the track's length; it is never in a change (MPRIS announces jumps with Seeked).
// - Seeked is due when seekCount changed and the track did not (a new track is no seek).
// - Metadata always carries mpris:trackid: /org/ringbeat/track/<id>, or MPRIS's NoTrack path
//   without a track. xesam:artist is a list of one artist, left out when there is none; other
//   empty texts are left out too, and xesam:trackNumber when it is 0. mpris:artUrl is given only when the host wrote the art.
// - Rate, MinimumRate and MaximumRate are 1: no other rate is offered.

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/mpris/player.h"

namespace mpris {

inline constexpr const char* kNoTrackPath = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// How the root interface names the program.
struct Identity {
  std::string identity = "ringbeat";
  std::string desktopEntry = "ringbeat";  // the installed ringbeat.desktop, without ".desktop"
};

std::string trackObjectPath(const std::optional<Track>& track);

// "None", "Track", "Playlist" and back; nothing for another name.
const char* loopStatusName(LoopStatus status);
std::optional<LoopStatus> loopStatusNamed(const std::string& name);

std::int64_t positionAt(const PlayerState& state, std::int64_t nowUs);

// The Metadata dictionary (a{sv}); artUrl empty for none. A new floating reference.
GVariant* metadataValue(const std::optional<Track>& track, const std::string& artUrl);

// The value of a property of org.mpris.MediaPlayer2.Player, nullptr for an unknown name. A new
// floating reference.
GVariant* playerProperty(const std::string& name, const PlayerState& state,
                         const std::string& artUrl, std::int64_t nowUs);

// The value of a property of org.mpris.MediaPlayer2, nullptr for an unknown name.
GVariant* rootProperty(const std::string& name, const Identity& identity);

// The Player properties whose values differ between two states (Position never; CanControl
// neither, which MPRIS holds constant: a change shows in the Can* flags). artUrl
// changes only with the track, so the Metadata test covers it.
std::vector<std::string> changedPlayerProperties(const PlayerState& before,
                                                 const PlayerState& after);

bool seekedBetween(const PlayerState& before, const PlayerState& after);

}  // namespace mpris
