#pragma once
// Records which files inside a folder tree are opened or read, through inotify: proof that a
// file naming other files made nothing but itself be opened.

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace untrusted_test {

class OpenWatch {
 public:
  // Watches root and every folder below it as they are now. Throws when inotify is unavailable.
  explicit OpenWatch(const std::filesystem::path& root);
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // Everything opened or read since construction, as paths relative to root ("a.wav",
  // "sub/b.wav"); a folder that was opened (listed) ends in '/' ("./" for root itself).
  std::set<std::string> opened();

 private:
  int fd_ = -1;
  std::map<int, std::string> folders_;  // watch descriptor -> folder relative to root
  std::set<std::string> seen_;
};

}  // namespace untrusted_test
