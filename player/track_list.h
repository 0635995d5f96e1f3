#pragma once
// The files `ringbeat FILE...` plays, in order: each file named, and for a folder its audio
// files (by their extension; not its subfolders, playlists or other files) in natural name
// order. Pure but for the folder listing, which is handed in.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace player {

// Natural order: runs of digits compare by their value ("2" before "10"), the rest byte by
// byte, letters without regard to case (ties broken by the bytes).
bool naturalLess(const std::string& a, const std::string& b);

// A folder's entries: the regular files' names in it, or false (and *reason) when it cannot
// be read. Of them a folder plays its audio files (library::isAudioFileName,
// library/audio_files.h: wav, flac, ogg, opus, mp3, m4a, ... in any case); playlists and other
// files are not.
using FolderLister = std::function<bool(const std::filesystem::path& folder,
                                        std::vector<std::filesystem::path>* names, std::string* reason)>;
using IsFolder = std::function<bool(const std::filesystem::path&)>;

struct TrackList {
  std::vector<std::filesystem::path> files;
  // One line per folder that could not be read or held no audio file: "FOLDER: why".
  std::vector<std::string> problems;
};

// The tracks for the command line's words, in their order.
TrackList listTracks(const std::vector<std::filesystem::path>& words, const IsFolder& isFolder,
                     const FolderLister& listFolder);

// The same on the file system.
TrackList listTracks(const std::vector<std::filesystem::path>& words);

}  // namespace player
