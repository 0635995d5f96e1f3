#pragma once
// What the output file carries over from the track besides its samples: the song's tags and
// the bit depth its lossless copy keeps.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace video {

struct TrackFacts {
  // Present tags among title, artist, album, date and track (the track number), in that order,
  // with the file's own values; the container's tags first, then the audio stream's (Ogg).
  std::vector<std::pair<std::string, std::string>> tags;
  int bitsPerSample = 16;  // 24 for a track with more than 16 bits (24-bit PCM, FLAC, float)
};

// Reads path's headers through the engine's own safe door (the same rules as playing it).
// A file that cannot be opened gives no tags and 16 bits. Any thread.
TrackFacts readTrackFacts(const std::filesystem::path& path);

// "Artist — Title" from the tags; only the title, or only the artist, when the other is
// missing; empty when both are.
std::string titleFromTags(const TrackFacts& facts);

// The title tag and the artist tag, each empty when missing.
std::pair<std::string, std::string> titleAndArtistTags(const TrackFacts& facts);

}  // namespace video
