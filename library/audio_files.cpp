#include "library/audio_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

namespace library {

namespace {

using FileId = std::pair<dev_t, ino_t>;

bool extensionIn(std::string_view path, std::initializer_list<std::string_view> extensions) {
  const std::string extension = lowerExtension(path);
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// The canonical path of path, or empty when it cannot be resolved (dangling, a loop).
std::string realPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

class Walker {
 public:
  Walker(MediaWalk* walk, const WalkOptions& options) : walk_(walk), options_(options) {}

  void input(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
      problem(path, std::strerror(errno));
    } else if (S_ISDIR(info.st_mode)) {
      walk_->anyFolder = true;
      root_ = realPath(path);
      folder(path, info);
    } else if (S_ISREG(info.st_mode)) {
      file(path, info, false);
    } else {
      problem(path, "not a regular file or a folder");
    }
  }

 private:
  void problem(const std::string& path, std::string reason) {
    walk_->problems.push_back(WalkProblem{path, std::move(reason)});
  }

  void file(const std::string& path, const struct stat& info, bool inFolder) {
    if (files_.insert({info.st_dev, info.st_ino}).second) {
      walk_->files.push_back(WalkedFile{path, inFolder});
    }
  }

  // Whether a link's target lies inside the input folder being walked.
  bool insideRoot(const std::string& linkPath) const {
    const std::string target = realPath(linkPath);
    if (target.empty() || root_.empty()) return false;
    return target == root_ || (target.size() > root_.size() &&
                               target.compare(0, root_.size(), root_) == 0 &&
                               (root_ == "/" || target[root_.size()] == '/'));
  }

  void folder(const std::string& path, const struct stat& info) {
    if (!folders_.insert({info.st_dev, info.st_ino}).second) return;
    std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    if (!dir) {
      problem(path, std::strerror(errno));
      return;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    if (errno != 0) problem(path, std::strerror(errno));
    dir.reset();
    std::sort(names.begin(), names.end());
    const std::string prefix = path.ends_with('/') ? path : path + "/";
    for (const std::string& name : names) {
      const std::string child = prefix + name;
      struct stat entry {};
      if (lstat(child.c_str(), &entry) != 0) continue;  // gone since listed
      if (S_ISLNK(entry.st_mode)) {
        if (!(options_.linksOutside || insideRoot(child)) || stat(child.c_str(), &entry) != 0) {
          continue;
        }
      }
      if (S_ISDIR(entry.st_mode)) {
        if (options_.subfolders) folder(child, entry);
      } else if (S_ISREG(entry.st_mode) && taken(name)) {
        file(child, entry, true);
      }
    }
  }

  // Whether a folder's regular file of this name is listed.
  bool taken(std::string_view name) const {
    if (options_.audioOnly && !isAudioFileName(name)) return false;
    return !(options_.passOver && options_.passOver(name));
  }

  MediaWalk* walk_;
  const WalkOptions& options_;
  std::string root_;  // the canonical path of the input folder being walked
  std::set<FileId> folders_;
  std::set<FileId> files_;
};

}  // namespace

MediaWalk walkInputs(const std::vector<std::string>& inputs, const WalkOptions& options) {
  MediaWalk walk;
  Walker walker(&walk, options);
  for (const std::string& input : inputs) walker.input(input);
  return walk;
}

bool isPointingFileName(std::string_view path) {
  return extensionIn(path, {"m3u", "m3u8", "pls", "xspf", "asx", "wpl", "cue", "ffconcat"});
}

std::string lowerExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension;
}

bool isAudioFileName(std::string_view path) {
  return extensionIn(path, {"mp3", "mp2", "flac", "ogg", "oga", "opus", "m4a", "m4b", "mp4",
                            "aac", "alac", "wav", "wave", "aif", "aiff", "aifc", "wv", "mka",
                            "webm", "ape", "tta", "ac3", "dts", "caf", "w64", "au", "snd", "spx",
                            "wma", "mpc"});
}

bool isRenderOutputName(std::string_view path) {
  return extensionIn(path, {"mp4", "mkv", "webm", "mov"});
}

}  // namespace library
