#include "cli/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace cli {
namespace {

std::filesystem::path folderOf(const std::filesystem::path& out) {
  return out.parent_path().empty() ? std::filesystem::path(".") : out.parent_path();
}

std::string hiddenNameFor(const std::filesystem::path& out, std::mt19937_64& random) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix(6, 'x');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return (folderOf(out) / ("." + out.filename().string() + ".part-" + suffix)).string();
}

// Writes the folder's entry to disk, so that the new name survives a power cut.
void syncFolder(const std::filesystem::path& out) {
  const int folder = open(folderOf(out).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  fsync(folder);
  close(folder);
}

}  // namespace

bool checkOutputPath(const std::filesystem::path& out, bool overwrite, std::string* error) {
  struct stat link {};
  if (lstat(out.c_str(), &link) != 0) return true;  // nothing there (or unreachable: create says)
  if (!overwrite) {
    *error = "'" + out.string() + "' exists; --overwrite replaces it";
    return false;
  }
  struct stat target {};
  if (stat(out.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) {
    *error = "'" + out.string() + "' is not a regular file; --overwrite replaces only files";
    return false;
  }
  return true;
}

OutputFile::~OutputFile() {
  if (!hiddenPath_.empty()) unlink(hiddenPath_.c_str());
  if (fd_ >= 0) close(fd_);
}

bool OutputFile::create(const std::filesystem::path& out, std::string* error, bool unnamed) {
  const std::filesystem::path folder = folderOf(out);
  // 0666: the umask and the folder's default permissions apply at creation, as for any file.
  if (unnamed) fd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    writePath_ = "/proc/self/fd/" + std::to_string(fd_);
    // The name is given through /proc at the end; without /proc, the hidden name instead.
    if (access(writePath_.c_str(), W_OK) == 0) {
      unnamed_ = true;
      return true;
    }
    close(fd_);
    fd_ = -1;
  } else if (unnamed && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    *error = "cannot write in '" + folder.string() + "': " + std::strerror(errno);
    return false;
  }
  std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = hiddenNameFor(out, random);
    fd_ = open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      hiddenPath_ = writePath_ = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  *error = "cannot write in '" + folder.string() + "': " + std::strerror(errno);
  return false;
}

bool OutputFile::linkInto(const std::filesystem::path& target, std::string* error) {
  if (linkat(AT_FDCWD, writePath_.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  *error = "cannot create '" + target.string() + "': " + std::strerror(errno);
  return false;
}

bool OutputFile::publish(const std::filesystem::path& out, bool overwrite, std::string* error,
                         const std::function<bool()>& stillWanted) {
  if (fd_ < 0) return *error = "no file was created", false;
  const bool synced = fsync(fd_) == 0;
  if (stillWanted && !stillWanted()) return error->clear(), false;
  if (!synced) {
    *error = "cannot write '" + out.string() + "': " + std::strerror(errno);
    return false;
  }
  if (unnamed_) {
    if (!overwrite) {
      // linkat never replaces: an out that appeared meanwhile is kept.
      if (!linkInto(out, error)) return false;
      syncFolder(out);
      unnamed_ = false;
      return true;
    }
    // Replacing takes a rename, which needs a name to move: the hidden one, for a moment.
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100 && hiddenPath_.empty(); ++attempt) {
      const std::string name = hiddenNameFor(out, random);
      if (linkat(AT_FDCWD, writePath_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        hiddenPath_ = name;
      } else if (errno != EEXIST) {
        break;
      }
    }
    if (hiddenPath_.empty()) {
      *error = "cannot create '" + out.string() + "': " + std::strerror(errno);
      return false;
    }
    unnamed_ = false;
  }
  int moved = overwrite ? rename(hiddenPath_.c_str(), out.c_str())
                        : renameat2(AT_FDCWD, hiddenPath_.c_str(), AT_FDCWD, out.c_str(),
                                    RENAME_NOREPLACE);
  if (moved != 0 && !overwrite && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the no-replace rename: link never replaces either.
    moved = link(hiddenPath_.c_str(), out.c_str());
    if (moved == 0) unlink(hiddenPath_.c_str());
  }
  if (moved != 0) {
    *error = "cannot create '" + out.string() + "': " + std::strerror(errno);
    return false;
  }
  hiddenPath_.clear();
  syncFolder(out);
  return true;
}

}  // namespace cli
