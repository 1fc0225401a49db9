// What the kernel reports happening to the entries of one folder (inotify):
// how often a file was opened or had another renamed over it. The kernel
// queues each event before the call that caused it returns, so counting
// right after that call sees them all.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace toolkit::testing {

class FolderEvents {
 public:
  explicit FolderEvents(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_MOVED_TO | IN_CREATE) < 0)
      throw std::runtime_error("cannot watch " + folder);
  }
  FolderEvents(const FolderEvents&) = delete;
  FolderEvents& operator=(const FolderEvents&) = delete;
  ~FolderEvents() { ::close(fd_); }

  // Events of `mask` (IN_OPEN, IN_MOVED_TO, IN_CREATE) on the entry `name` since the last Clear.
  int Count(const std::string& name, std::uint32_t mask) {
    Drain();
    int n = 0;
    for (const auto& [entry, what] : events_) n += entry == name && (what & mask) != 0;
    return n;
  }
  void Clear() {
    Drain();
    events_.clear();
  }

 private:
  void Drain() {
    alignas(inotify_event) char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      for (ssize_t pos = 0; pos < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + pos);
        if (e->mask & IN_Q_OVERFLOW) throw std::runtime_error("inotify queue overflow");
        events_.emplace_back(e->len > 0 ? std::string(e->name) : std::string(), e->mask);
        pos += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

  int fd_;
  std::vector<std::pair<std::string, std::uint32_t>> events_;
};

}  // namespace toolkit::testing
