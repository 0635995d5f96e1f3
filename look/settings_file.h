#pragma once
// Reading the settings file (INI, GLib's GKeyFile). A bad key is reported and left out, so the
// rest of the file still counts; a file that cannot be read at all counts for nothing. Every
// problem is one line naming the file, the line and the key.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "look/settings.h"

namespace look {

// Larger files are refused unread: a settings file is a few hundred bytes.
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

struct SettingsRead {
  Settings settings;                  // the good keys over the defaults
  std::vector<std::string> problems;  // "FILE:LINE: [group] key: what is wrong", by line
};

// Parses text as the settings file fileName (named in the problems). Any bytes: not UTF-8, a
// NUL, a line that is no group, key or comment each give a problem, never a crash. Pure.
SettingsRead parseSettings(std::string_view text, const std::string& fileName);

// Reads and parses the file at path. A missing file gives the defaults and, unless
// missingIsFine (the default file, which need not exist), a problem; so do one that cannot be
// read, is no regular file or is larger than kMaxSettingsBytes. Any thread.
SettingsRead readSettingsFile(const std::filesystem::path& path, bool missingIsFine);

// The settings a program starts from: the defaults with noConfig; the file configFile names
// when given (it must exist); else the default file at defaultPath when there is one (see
// look/config_path.h). Any thread.
SettingsRead loadSettings(const std::optional<std::filesystem::path>& configFile, bool noConfig,
                          const std::optional<std::filesystem::path>& defaultPath);

}  // namespace look
