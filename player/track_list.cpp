#include "player/track_list.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <system_error>

namespace {

// What a folder plays: the formats the engine decodes, and none that points at other files.
constexpr std::array<std::string_view, 18> kAudioExtensions = {
    "aac", "aif", "aifc", "aiff", "alac", "ape", "caf", "flac", "m4a",
    "mka", "mp2", "mp3", "oga", "ogg", "opus", "wav", "webm", "wv"};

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

bool isAudioFileName(const std::filesystem::path& name) {
  std::string extension = name.extension().string();
  if (extension.size() < 2) return false;
  extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(), lower);
  return std::find(kAudioExtensions.begin(), kAudioExtensions.end(), extension) != kAudioExtensions.end();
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
    std::erase_if(names, [](const std::filesystem::path& name) { return !isAudioFileName(name); });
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
  const FolderLister listFolder = [](const std::filesystem::path& folder,
                                     std::vector<std::filesystem::path>* names, std::string* reason) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
      std::error_code typeError;
      if (it->is_regular_file(typeError)) names->push_back(it->path().filename());
    }
    if (error) *reason = error.message();
    return !error;
  };
  return listTracks(words, isFolder, listFolder);
}
