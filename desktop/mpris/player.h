#pragma once
// What the desktop's player controls need from a player, and what they may ask of it: the
// state the host pushes into the MPRIS service, and the commands the service hands back.
// No D-Bus here.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mpris {

enum class PlaybackStatus { kStopped, kPaused, kPlaying };
// MPRIS's LoopStatus: "None", "Track", "Playlist".
enum class LoopStatus { kNone, kTrack, kPlaylist };

// An embedded picture as the file holds it (JPEG, PNG, ...).
struct CoverArt {
  std::vector<std::uint8_t> bytes;
  std::string mimeType;  // "image/jpeg", "image/png"; the file's extension follows it
};

struct Track {
  // Unique within the run: a new id is a new track, even for the same file played again.
  std::uint64_t id = 0;
  std::filesystem::path file;  // any bytes; shown as a file:// URL
  std::string title;           // the tag, else what the host shows instead (the file's name)
  std::string artist;          // empty when the file names none
  std::string album;
  int trackNumber = 0;         // on its album; 0 when the file names none
  std::int64_t lengthUs = 0;
  std::shared_ptr<const CoverArt> coverArt;  // null when the file has none
};

struct PlayerState {
  PlaybackStatus status = PlaybackStatus::kStopped;
  // The position in the track at sampledAtUs, a reading of std::chrono::steady_clock in
  // microseconds: while playing, the service counts on from there.
  std::int64_t positionUs = 0;
  std::int64_t sampledAtUs = 0;
  // Bumped by every seek, whoever asked for it: a jump that time does not explain.
  std::uint64_t seekCount = 0;
  double volume = 1.0;  // the stream's own volume, 1 for the mixer's 100 %
  LoopStatus loopStatus = LoopStatus::kNone;
  bool shuffle = false;
  bool canGoNext = false;
  bool canGoPrevious = false;
  bool canPlay = false;
  bool canPause = false;
  bool canSeek = false;
  bool canControl = true;  // false: the desktop may read but not drive; no command is sent
  std::optional<Track> track;  // none while nothing is loaded
};

// The commands, as the service hands them to the host. Called on the host's thread, from
// MprisService::deliverCommands, never on the bus's. Every one already obeys the Can* flags
// of the state last pushed: a player may act on them as they come.
class Player {
 public:
  virtual ~Player() = default;
  virtual void playPause() = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void next() = 0;
  virtual void previous() = 0;
  // A position within the current track, 0 to its length (Seek and SetPosition both).
  virtual void seekTo(std::int64_t positionUs) = 0;
  virtual void setVolume(double volume) = 0;  // from 0; 1 is the mixer's 100 %
  virtual void setLoopStatus(LoopStatus loopStatus) = 0;
  virtual void setShuffle(bool shuffle) = 0;
  // The root interface's: end the program as the window's close button does; bring its window
  // to the front.
  virtual void quit() = 0;
  virtual void raise() = 0;
};

}  // namespace mpris
