#pragma once
// What a player shows of a track besides its sound: the song's tags and its embedded picture,
// read from the headers through the engine's own safe door (the same rules as playing it).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace audio {

struct TrackTags {
  std::string title;  // each empty when the file has none
  std::string artist;
  std::string album;
  int trackNumber = 0;  // its place on the album ("3" or "3/12": 3); 0 when not given
  // The front cover or the first picture the file carries, as stored; empty for none, or for
  // one above kMaxCoverArtBytes.
  std::vector<std::uint8_t> coverArt;
  std::string coverArtMimeType;  // "image/jpeg", "image/png", ...
};

inline constexpr std::size_t kMaxCoverArtBytes = 16u << 20;

// Any thread. A file that cannot be opened gives empty tags.
TrackTags readTrackTags(const std::filesystem::path& path);

}  // namespace audio
