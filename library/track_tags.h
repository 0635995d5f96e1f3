#pragma once
// What a player shows of a track besides its sound, and what a render's output file carries
// over from it: the song's tags, the bit depth its lossless copy keeps and (when asked for) its
// embedded picture, read from the headers through the engine's own safe door (the same rules
// as playing it).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace library {

struct TrackTags {
  // Present tags among title, artist, album, date and track (the track number), in that order,
  // with the file's own values; the container's tags first, then the audio stream's (Ogg).
  std::vector<std::pair<std::string, std::string>> tags;
  int trackNumber = 0;     // its place on the album ("3" or "3/12": 3); 0 when not given
  int bitsPerSample = 16;  // 24 for a track with more than 16 bits (24-bit PCM, FLAC, float)
  // The front cover or the first picture the file carries, as stored; empty for none, for one
  // above kMaxCoverArtBytes, or when not asked for.
  std::vector<std::uint8_t> coverArt;
  std::string coverArtMimeType;  // "image/jpeg", "image/png", ...

  // key's value among tags ("title", ...); empty when the file has none.
  std::string value(std::string_view key) const;
};

inline constexpr std::size_t kMaxCoverArtBytes = 16u << 20;

// Reads path's headers; the picture too with withCoverArt. A file that cannot be opened gives
// no tags, no picture and 16 bits. Any thread.
TrackTags readTrackTags(const std::filesystem::path& path, bool withCoverArt = false);

// The title tag and the artist tag, each empty when missing.
std::pair<std::string, std::string> titleAndArtistTags(const TrackTags& tags);

}  // namespace library
