#include "player/track_list.h"

#include "library/audio_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <system_error>

namespace player {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

bool naturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      // Compare the runs' values: leading zeros aside, the longer run is the larger.
      std::size_t ia = i, jb = j;
      while (ia < a.size() && a[ia] == '0') ++ia;
      while (jb < b.size() && b[jb] == '0') ++jb;
      std::size_t ea = ia, eb = jb;
      while (ea < a.size() && isDigit(a[ea])) ++ea;
      while (eb < b.size() && isDigit(b[eb])) ++eb;
      if (ea - ia != eb - jb) return ea - ia < eb - jb;
      const int order = a.compare(ia, ea - ia, b, jb, eb - jb);
      if (order != 0) return order < 0;
      i = ea;
      j = eb;
      continue;
    }
    if (lower(a[i]) != lower(b[j])) return lower(a[i]) < lower(b[j]);
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return j < b.size();
  return a < b;
}

TrackList listTracks(const std::vector<std::filesystem::path>& words, const IsFolder& isFolder,
                     const FolderLister& listFolder) {
  TrackList list;
  for (const std::filesystem::path& word : words) {
    if (!isFolder(word)) {
      list.files.push_back(word);
      continue;
    }
    std::vector<std::filesystem::path> names;
    std::string reason;
    if (!listFolder(word, &names, &reason)) {
      list.problems.push_back(word.string() + ": " + reason);
      continue;
    }
    std::erase_if(names, [](const std::filesystem::path& name) {
      return !library::isAudioFileName(name.native());
    });
    std::sort(names.begin(), names.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
      return naturalLess(a.string(), b.string());
    });
    if (names.empty()) list.problems.push_back(word.string() + ": no audio file in this folder");
    for (const std::filesystem::path& name : names) list.files.push_back(word / name);
  }
  return list;
}

TrackList listTracks(const std::vector<std::filesystem::path>& words) {
  const IsFolder isFolder = [](const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
  };
  // The programs' one folder walk, one level deep, links followed wherever they lead.
  const FolderLister listFolder = [](const std::filesystem::path& folder,
                                     std::vector<std::filesystem::path>* names, std::string* reason) {
    library::WalkOptions oneLevel;
    oneLevel.subfolders = false;
    oneLevel.linksOutside = true;
    const library::MediaWalk walk = library::walkInputs({folder.native()}, oneLevel);
    if (!walk.problems.empty()) {
      *reason = walk.problems.front().reason;
      return false;
    }
    for (const library::WalkedFile& file : walk.files) {
      names->push_back(std::filesystem::path(file.path).filename());
    }
    return true;
  };
  return listTracks(words, isFolder, listFolder);
}

}  // namespace player
