#pragma once
// Which lyrics the window draws for a track: --lyrics FILE for the one track given, else the
// .lrc beside the track (lyrics/timed_text_file.h), read as the renderer reads them.

#include <filesystem>
#include <optional>
#include <vector>

#include "lyrics/timed_text.h"

// The track's lines, or none. given: --lyrics FILE, for the first track only (trackIndex 0).
// A file that cannot be read or is malformed is named on stderr, and no lines are drawn; so is
// a line whose characters no installed font has (they show as boxes).
std::vector<lyrics::TimedLine> lyricsForTrack(const std::filesystem::path& track, int trackIndex,
                                             const std::optional<std::filesystem::path>& given,
                                             const char* programName);
