/*
 * Collects the names of files and folders touched under a tree by queuing inotify events and
 * decoding them on demand. The constructor ties each watch descriptor to a relative folder prefix;
 * opened() drains the queue, joins prefix and event name, and adds the result to a set that keeps
 * growing between calls.
 */
#include "tests/untrusted/open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace untrusted_test {

OpenWatch::OpenWatch(const std::filesystem::path& root) {
  // Non-blocking, so that the read loop in opened() ends with EAGAIN instead of waiting for
  // another event.
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
  auto watch = [this](const std::filesystem::path& folder, const std::string& relative) {
    const int wd = inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
    if (wd < 0) throw std::system_error(errno, std::generic_category(), "inotify_add_watch");
    folders_[wd] = relative;
  };
  // Listed before any watch exists: listing a folder opens it, which the watch would report.
  std::vector<std::filesystem::path> below;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // is_directory() follows links, so without the second test a linked folder's target would be
    // watched too.
    if (entry.is_directory() && !entry.is_symlink()) below.push_back(entry.path());
  }
  watch(root, "");
  for (const auto& folder : below) watch(folder, folder.lexically_relative(root).string() + "/");
}

OpenWatch::~OpenWatch() { ::close(fd_); }

std::set<std::string> OpenWatch::opened() {
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: every queued event has been taken
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Records vary in length: len counts the name with its padding, and is 0 when the event
      // concerns the watched folder itself.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // Tested before the lookup, because an overflow event carries descriptor -1 and would be
      // skipped as unknown, leaving the set silently incomplete.
      if (event->mask & IN_Q_OVERFLOW) throw std::runtime_error("inotify queue overflow");
      const auto folder = folders_.find(event->wd);
      if (folder == folders_.end()) continue;
      std::string name = event->len ? std::string(event->name) : std::string();
      if (name.empty()) {
        seen_.insert(folder->second.empty() ? "./" : folder->second);
      } else {
        // With prefix "sub/", an event for "b.wav" gives "sub/b.wav".
        seen_.insert(folder->second + name + ((event->mask & IN_ISDIR) ? "/" : ""));
      }
    }
  }
  return seen_;
}

}  // namespace untrusted_test
