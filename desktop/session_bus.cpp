#include "desktop/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>

namespace desktop {

std::string sessionBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && address[0]) return address;
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (!runtimeDir || !runtimeDir[0]) return {};
  struct stat info {};
  const std::string socketPath = std::string(runtimeDir) + "/bus";
  if (::stat(socketPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
  return "unix:path=" + socketPath;
}

}  // namespace desktop
