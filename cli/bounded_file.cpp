#include "cli/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace cli {

BoundedFile readBoundedFile(const std::filesystem::path& path, std::size_t maxBytes) {
  BoundedFile file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    file.failure = errno == ENOENT ? BoundedFile::Failure::kMissing : BoundedFile::Failure::kUnreadable;
    file.reason = std::strerror(errno);
    return file;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    file.failure = BoundedFile::Failure::kUnreadable;
    file.reason = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    file.failure = BoundedFile::Failure::kNotAFile;
  } else if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    file.failure = BoundedFile::Failure::kTooLarge;
  } else {
    // At most one byte more than the bound, should the file grow while it is read.
    file.text.resize(maxBytes + 1);
    std::size_t done = 0;
    while (done < file.text.size()) {
      const ssize_t got = ::read(fd, file.text.data() + done, file.text.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        file.failure = BoundedFile::Failure::kUnreadable;
        file.reason = std::strerror(errno);
        break;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    file.text.resize(done);
    if (file.failure == BoundedFile::Failure::kNone && done > maxBytes) {
      file.failure = BoundedFile::Failure::kTooLarge;
    }
  }
  ::close(fd);
  if (file.failure != BoundedFile::Failure::kNone) file.text.clear();
  return file;
}

std::string failureText(const BoundedFile& file, const std::string& tooLarge) {
  switch (file.failure) {
    case BoundedFile::Failure::kNone: return {};
    case BoundedFile::Failure::kMissing:
    case BoundedFile::Failure::kUnreadable: return "cannot be read: " + file.reason;
    case BoundedFile::Failure::kNotAFile: return "is not a file";
    case BoundedFile::Failure::kTooLarge: return tooLarge;
  }
  return {};
}

}  // namespace cli
