#pragma once
// Reading a lyrics or subtitle file: its extension names the format.

#include <cstddef>
#include <filesystem>

#include "lyrics/timed_text.h"

namespace lyrics {

// Larger files are refused unread: the lyrics of a song are a few KiB, a film's subtitles
// well under this.
inline constexpr std::size_t kMaxTimedTextBytes = 1024 * 1024;

// Reads path (.lrc or .srt, any case) and parses it. A missing, unreadable or too large file,
// or another extension, gives a problem naming the file. Any thread.
TimedText readTimedTextFile(const std::filesystem::path& path);

// The lyrics a track carries beside it: the .lrc file of its name in its folder (song.flac:
// song.lrc), when that is a file; else an empty path. Any thread.
std::filesystem::path lyricsBeside(const std::filesystem::path& track);

}  // namespace lyrics
