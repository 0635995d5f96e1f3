#pragma once
// A small text file read whole, with a bound on its size: the settings file, lyrics and
// subtitles. A file larger than the bound is refused before its bytes are read, and one that
// grows past it while read is refused too; a FIFO or a device is no file (opened without
// blocking, so a FIFO with no writer cannot hold the program).

#include <cstddef>
#include <filesystem>
#include <string>

namespace cli {

struct BoundedFile {
  enum class Failure { kNone, kMissing, kUnreadable, kNotAFile, kTooLarge };
  Failure failure = Failure::kNone;
  std::string text;    // the file's bytes, when failure is kNone
  std::string reason;  // strerror's words, for kMissing and kUnreadable
};

// Reads path when it is a regular file of at most maxBytes. Any thread.
BoundedFile readBoundedFile(const std::filesystem::path& path, std::size_t maxBytes);

// The failure in words after the file's name: "cannot be read: REASON" or "is not a file";
// tooLarge for kTooLarge (the caller's words: what such a file should hold); empty for kNone.
std::string failureText(const BoundedFile& file, const std::string& tooLarge);

}  // namespace cli
