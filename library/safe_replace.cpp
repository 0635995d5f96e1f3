#include "library/safe_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace library {

namespace {

constexpr std::string_view kCopyMark = ".rbtag-";
constexpr std::size_t kCopySuffixChars = 6;
// Longer names are hashed, so the copy's name stays within NAME_MAX (255).
constexpr std::size_t kLongestKeptName = 200;
// A copy of any name untouched this long was left by a killed run: a live one is written and
// checked within seconds (its copying keeps its time fresh).
constexpr time_t kStaleCopySeconds = 10 * 60;

std::string errnoText() { return std::strerror(errno); }

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

FileSnapshot snapshotOf(const struct stat& info) {
  FileSnapshot snapshot;
  snapshot.device = info.st_dev;
  snapshot.inode = info.st_ino;
  snapshot.sizeBytes = info.st_size;
  snapshot.modified = info.st_mtim;
  snapshot.changed = info.st_ctim;
  snapshot.mode = info.st_mode;
  snapshot.owner = info.st_uid;
  snapshot.group = info.st_gid;
  snapshot.links = info.st_nlink;
  return snapshot;
}

// Writes all of size bytes; false with errno set on failure.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Whether fd's attribute name holds value.
bool hasAttribute(int fd, const char* name, const std::vector<char>& value) {
  std::vector<char> held(value.size() + 1);
  const ssize_t got = fgetxattr(fd, name, held.data(), held.size());
  return got >= 0 && static_cast<std::size_t>(got) == value.size() &&
         std::equal(value.begin(), value.end(), held.begin());
}

// Every extended attribute of from (user ones such as KDE's ratings and tags, the ACL) set on
// to. An empty string, or which could not be kept and why.
std::string copyExtendedAttributes(int from, int to) {
  std::vector<char> names;
  for (;;) {
    const ssize_t size = flistxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? std::string() : "cannot list its extended attributes: " + errnoText();
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = flistxattr(from, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return "cannot list its extended attributes: " + errnoText();
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    ssize_t got = -1;
    for (;;) {
      const ssize_t size = fgetxattr(from, name, nullptr, 0);
      if (size < 0) break;
      value.resize(static_cast<std::size_t>(size));
      got = fgetxattr(from, name, value.data(), value.size());
      if (got >= 0 || errno != ERANGE) break;
    }
    if (got < 0) return "cannot read its extended attribute '" + std::string(name) + "': " + errnoText();
    value.resize(static_cast<std::size_t>(got));
    // One the copy has already (a security label its folder gave it) is left alone: setting
    // even the same label may need a right the user lacks.
    if (hasAttribute(to, name, value)) continue;
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0) {
      return "cannot keep its extended attribute '" + std::string(name) + "': " + errnoText();
    }
  }
  return {};
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

// Gives the copy the original's owner and group, then its mode (a change of owner clears the
// set-ID bits), then its extended attributes and ACL (which the mode would rewrite). An empty
// string, or why not.
std::string keepOwnerModeAndAttributes(const std::string& path, const FileSnapshot& snapshot, int copy) {
  if (fchown(copy, snapshot.owner, snapshot.group) != 0) {
    // Only root may give a file away, and others only a group of their own: a file of another
    // user would silently become ours.
    return "its owner and group (" + std::to_string(snapshot.owner) + ":" + std::to_string(snapshot.group) +
           ") cannot be kept: " + errnoText();
  }
  if (fchmod(copy, snapshot.mode & 07777) != 0) {
    return "cannot give its copy the file's permissions: " + errnoText();
  }
  FdCloser original{open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  struct stat info {};
  if (original.fd < 0 || fstat(original.fd, &info) != 0 || !sameFileUnchanged(snapshotOf(info), snapshot)) {
    return "it changed since it was analysed";
  }
  return copyExtendedAttributes(original.fd, copy);
}

}  // namespace

std::string linkedFile(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

std::string takeSnapshot(const std::string& path, FileSnapshot* snapshot) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return errnoText();
  if (!S_ISREG(info.st_mode)) return "not a regular file (a link or special file is not replaced)";
  *snapshot = snapshotOf(info);
  return {};
}

bool sameFileUnchanged(const FileSnapshot& a, const FileSnapshot& b) {
  return a.device == b.device && a.inode == b.inode && a.sizeBytes == b.sizeBytes &&
         sameTime(a.modified, b.modified) && sameTime(a.changed, b.changed);
}

std::string replaceRefusal(const std::string& path, const FileSnapshot& snapshot) {
  if (snapshot.links > 1) {
    return "the file has " + std::to_string(snapshot.links) +
           " hard links: replacing it under one name would part it from the others";
  }
  if ((snapshot.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0) {
    return "the file is read-only";
  }
  const std::string folder = folderOf(path);
  struct stat folderInfo {};
  struct statvfs system {};
  if (stat(folder.c_str(), &folderInfo) != 0) return "its folder: " + errnoText();
  if ((folderInfo.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(folder.c_str(), W_OK) != 0) {
    return "its folder is read-only";
  }
  if (statvfs(folder.c_str(), &system) == 0 && (system.f_flag & ST_RDONLY) != 0) {
    return "it is on a read-only file system";
  }
  return {};
}

std::string copyNamePrefix(std::string_view fileName) {
  std::string kept(fileName);
  if (kept.size() > kLongestKeptName) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : fileName) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001b3ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    kept = text;
  }
  return "." + kept + std::string(kCopyMark);
}

bool isStaleCopyName(std::string_view fileName) {
  if (fileName.size() < 1 + kCopyMark.size() + kCopySuffixChars || fileName[0] != '.') return false;
  const std::string_view mark = fileName.substr(fileName.size() - kCopySuffixChars - kCopyMark.size(), kCopyMark.size());
  if (mark != kCopyMark) return false;
  for (const char c : fileName.substr(fileName.size() - kCopySuffixChars)) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

int removeStaleCopies(const std::string& path) {
  const std::string folder = folderOf(path);
  const std::string prefix = copyNamePrefix(nameOf(path));
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), [](DIR* d) { return closedir(d); });
  if (!dir) return 0;
  const time_t now = time(nullptr);
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (!isStaleCopyName(name)) continue;
    struct stat info {};
    const bool ours = name.size() == prefix.size() + kCopySuffixChars && name.starts_with(prefix);
    const bool old = fstatat(dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISREG(info.st_mode) && now - info.st_mtim.tv_sec >= kStaleCopySeconds;
    if (ours || old) stale.emplace_back(name);
  }
  int removed = 0;
  for (const std::string& name : stale) {
    if (unlinkat(dirfd(dir.get()), name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

std::string SafeReplace::begin(const std::string& path, const FileSnapshot& snapshot) {
  abandon();
  if (std::string refusal = replaceRefusal(path, snapshot); !refusal.empty()) return refusal;
  FdCloser source{open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (source.fd < 0) return "cannot read it: " + errnoText();
  struct stat info {};
  if (fstat(source.fd, &info) != 0 || !sameFileUnchanged(snapshotOf(info), snapshot)) {
    return "it changed since it was analysed";
  }
  std::string copy = folderOf(path) + "/" + copyNamePrefix(nameOf(path)) + "XXXXXX";
  // Created unreadable to others: it gets the original's mode, owner and ACL before the rename.
  FdCloser target{mkostemp(copy.data(), O_CLOEXEC)};
  if (target.fd < 0) return "cannot make a copy beside it: " + errnoText();
  path_ = path;
  copyPath_ = copy;
  snapshot_ = snapshot;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = read(source.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const std::string reason = "cannot read it: " + errnoText();
      abandon();
      return reason;
    }
    if (got == 0) break;
    if (!writeAll(target.fd, buffer.data(), static_cast<std::size_t>(got))) {
      const std::string reason = "cannot write its copy: " + errnoText();
      abandon();
      return reason;
    }
  }
  if (fstat(source.fd, &info) != 0 || !sameFileUnchanged(snapshotOf(info), snapshot)) {
    abandon();
    return "it changed while it was copied";
  }
  return {};
}

std::string SafeReplace::commit() {
  if (copyPath_.empty()) return "no copy to commit";
  std::string reason;
  {
    FdCloser copy{open(copyPath_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC)};
    if (copy.fd < 0) {
      reason = "its copy is gone: " + errnoText();
    } else {
      reason = keepOwnerModeAndAttributes(path_, snapshot_, copy.fd);
      if (reason.empty() && fsync(copy.fd) != 0) reason = "cannot write its copy to disk: " + errnoText();
    }
  }
  FileSnapshot now;
  if (reason.empty() && (!takeSnapshot(path_, &now).empty() || !sameFileUnchanged(now, snapshot_))) {
    reason = "it changed since it was analysed";
  }
  if (reason.empty() && rename(copyPath_.c_str(), path_.c_str()) != 0) {
    reason = "cannot rename its copy over it: " + errnoText();
  }
  if (!reason.empty()) {
    abandon();
    return reason;
  }
  copyPath_.clear();
  // The rename is on disk once the folder is; until then a power cut leaves the original,
  // which is whole too, so a failed sync is no failure of the replacement.
  FdCloser folder{open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd >= 0) (void)fsync(folder.fd);
  return {};
}

void SafeReplace::abandon() {
  if (copyPath_.empty()) return;
  unlink(copyPath_.c_str());
  copyPath_.clear();
}

}  // namespace library
