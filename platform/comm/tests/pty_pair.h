// A kernel pseudo-terminal for tests: the master end stays here, the slave is
// opened by name like any serial device. Tests of every layer use it
// (comm_test_support).
#pragma once

#include <fcntl.h>
#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace comm::testing {

class PtyPair {
 public:
  PtyPair() {
    int slave = -1;
    char name[128] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
      slavePath_ = name;
      close(slave);  // the code under test opens it by name
      fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
  }
  ~PtyPair() { CloseMaster(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }

  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  // Writes every byte, waiting for room while the kernel's buffer is full (a
  // port that stops reading cannot hang the test); false when the far end is
  // gone or the deadline passed.
  bool WriteMaster(const std::vector<std::uint8_t>& bytes,
                   std::chrono::milliseconds deadline = std::chrono::seconds(5)) const {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = write(master_, bytes.data() + at, bytes.size() - at);
      if (n > 0) {
        at += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{master_, POLLOUT, 0};
      if (left.count() <= 0 || (poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)) return false;
    }
    return true;
  }

  // Reads from the master until `count` bytes came or the deadline passed.
  std::vector<std::uint8_t> ReadMaster(std::size_t count,
                                       std::chrono::milliseconds deadline = std::chrono::seconds(5)) const {
    std::vector<std::uint8_t> got;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (got.size() < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      std::uint8_t buf[4096];
      const ssize_t n = read(master_, buf, std::min(sizeof buf, count - got.size()));
      if (n > 0) got.insert(got.end(), buf, buf + n);
    }
    return got;
  }

 private:
  int master_ = -1;
  std::string slavePath_;
};

// Polls `condition` until it holds or the deadline passes.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    pollfd none{-1, 0, 0};
    poll(&none, 0, 1);  // yield a millisecond between checks
  }
  return true;
}

// Descriptors this process holds, to show that nothing leaked.
inline int OpenDescriptorCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

}  // namespace comm::testing
