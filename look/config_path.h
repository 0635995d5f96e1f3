#pragma once
// Where the settings file is: $XDG_CONFIG_HOME/ringbeat/ringbeat.conf, or
// ~/.config/ringbeat/ringbeat.conf when XDG_CONFIG_HOME is unset, empty or relative (the XDG
// base directory rules).

#include <filesystem>
#include <optional>

namespace look {

// The default file's path from the two variables' values (nullptr: unset); nothing when neither
// gives an absolute folder. Pure.
std::optional<std::filesystem::path> defaultSettingsPath(const char* xdgConfigHome,
                                                         const char* home);

}  // namespace look
