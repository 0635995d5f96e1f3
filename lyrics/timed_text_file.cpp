#include "lyrics/timed_text_file.h"

#include <string>
#include <system_error>

#include "cli/bounded_file.h"

namespace lyrics {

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
  const cli::BoundedFile file = cli::readBoundedFile(path, kMaxTimedTextBytes);
  if (file.failure != cli::BoundedFile::Failure::kNone) {
    return failed(name + ": " + cli::failureText(file, kTooLarge));
  }
  return parseTimedText(file.text, format, name);
}

std::filesystem::path lyricsBeside(const std::filesystem::path& track) {
  if (track.empty() || !track.has_filename()) return {};
  std::filesystem::path beside = track;
  beside.replace_extension(".lrc");
  std::error_code error;
  if (beside == track || !std::filesystem::is_regular_file(beside, error)) return {};
  return beside;
}

}  // namespace lyrics
