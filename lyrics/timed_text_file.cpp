#include "lyrics/timed_text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace video {

namespace {

constexpr const char* kTooLarge = "is larger than 1 MiB; lyrics or subtitles are a few KiB";

TimedText failed(std::string problem) { return TimedText{{}, std::move(problem)}; }

}  // namespace

TimedText readTimedTextFile(const std::filesystem::path& path) {
  const std::string name = path.string();
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension != ".lrc" && extension != ".srt") {
    return failed(name + ": lyrics must be an .lrc or .srt file");
  }
  const TimedTextFormat format = extension == ".lrc" ? TimedTextFormat::kLrc : TimedTextFormat::kSrt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return failed(name + ": cannot be read: " + std::strerror(errno));
  struct stat info {};
  std::string text;
  std::string why;
  if (fstat(fd, &info) != 0) {
    why = std::string("cannot be read: ") + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    why = "is not a file";
  } else if (static_cast<std::uintmax_t>(info.st_size) > kMaxTimedTextBytes) {
    why = kTooLarge;
  } else {
    // At most one byte more than the limit, should the file grow while it is read.
    text.resize(kMaxTimedTextBytes + 1);
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        why = std::string("cannot be read: ") + std::strerror(errno);
        break;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    if (why.empty() && done > kMaxTimedTextBytes) why = kTooLarge;
  }
  ::close(fd);
  if (!why.empty()) return failed(name + ": " + why);
  return parseTimedText(text, format, name);
}

}  // namespace video
