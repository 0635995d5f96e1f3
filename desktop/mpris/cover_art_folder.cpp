#include "desktop/mpris/cover_art_folder.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace mpris {
namespace {

const char* extensionFor(const std::string& mimeType) {
  if (mimeType == "image/png") return ".png";
  if (mimeType == "image/gif") return ".gif";
  if (mimeType == "image/bmp") return ".bmp";
  if (mimeType == "image/webp") return ".webp";
  return ".jpg";
}

std::filesystem::path makePrivateFolder() {
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  std::filesystem::path parent = runtimeDir && runtimeDir[0] ? runtimeDir : g_get_tmp_dir();
  std::error_code error;
  if (!std::filesystem::is_directory(parent, error)) parent = g_get_tmp_dir();
  std::string pattern = (parent / "ringbeat-art-XXXXXX").string();
  // mkdtemp makes the folder 0700 under a name nobody else can have taken.
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

CoverArtFolder::~CoverArtFolder() {
  clear();
  if (!folder_.empty()) ::rmdir(folder_.c_str());
}

void CoverArtFolder::clear() {
  if (file_.empty()) return;
  ::unlink(file_.c_str());
  file_.clear();
}

std::string CoverArtFolder::write(std::uint64_t trackId, const CoverArt& art) {
  clear();
  if (art.bytes.empty()) return {};
  if (folder_.empty()) folder_ = makePrivateFolder();
  if (folder_.empty()) return {};
  const std::filesystem::path file =
      folder_ / ("cover-" + std::to_string(trackId) + extensionFor(art.mimeType));
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  const bool written = writeAll(fd, art.bytes.data(), art.bytes.size());
  if (::close(fd) != 0 || !written) {
    ::unlink(file.c_str());
    return {};
  }
  file_ = file;
  gchar* url = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  if (!url) return {};
  std::string text(url);
  g_free(url);
  return text;
}

}  // namespace mpris
