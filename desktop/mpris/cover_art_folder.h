#pragma once
// The current track's embedded picture as a file for the desktop to show (mpris:artUrl): one
// file at a time, 0600, in a folder of the process's own (0700, under XDG_RUNTIME_DIR, else
// the temporary folder), both removed by the destructor.

#include <cstdint>
#include <filesystem>
#include <string>

#include "desktop/mpris/player.h"

namespace mpris {

class CoverArtFolder {
 public:
  CoverArtFolder() = default;
  ~CoverArtFolder();
  CoverArtFolder(const CoverArtFolder&) = delete;
  CoverArtFolder& operator=(const CoverArtFolder&) = delete;

  // Writes the picture of track trackId, removing the one before, and returns its file:// URL;
  // empty (and no file) when the picture cannot be written. The folder is made on first use.
  std::string write(std::uint64_t trackId, const CoverArt& art);

  // Removes the current picture, for a track without one.
  void clear();

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

}  // namespace mpris
