#include "look/config_path.h"

namespace look {

std::optional<std::filesystem::path> defaultSettingsPath(const char* xdgConfigHome,
                                                         const char* home) {
  std::filesystem::path folder;
  if (xdgConfigHome && xdgConfigHome[0] == '/') {
    folder = xdgConfigHome;
  } else if (home && home[0] == '/') {
    folder = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return folder / "ringbeat" / "ringbeat.conf";
}

}  // namespace look
