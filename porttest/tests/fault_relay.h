// A relay between pseudo-terminals that damages one stream at chosen
// offsets: a byte dropped, flipped (inverted) or one added before it. Between
// two ptys it stands for a cable (the first pty's stream is damaged on its
// way to the second, the other way passes clean); on one pty, for a loopback
// plug. Its own thread, ended by the destructor.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "comm/tests/pty_pair.h"

namespace porttest::testing {

enum class Fault { Drop, Flip, Add };

class FaultRelay {
 public:
  // Two ptys: the ports under test open Path(0) and Path(1).
  FaultRelay(std::map<std::uint64_t, Fault> faults, bool pair) : faults_(std::move(faults)) {
    ptys_.push_back(std::make_unique<comm::testing::PtyPair>());
    if (pair) ptys_.push_back(std::make_unique<comm::testing::PtyPair>());
    thread_ = std::thread([this] { Run(); });
  }
  ~FaultRelay() { Stop(); }
  FaultRelay(const FaultRelay&) = delete;
  FaultRelay& operator=(const FaultRelay&) = delete;

  bool ok() const {
    for (const auto& p : ptys_)
      if (!p->ok()) return false;
    return wake_ >= 0;
  }
  std::string Path(std::size_t i) const { return ptys_.at(i)->slavePath(); }
  // Stops relaying: bytes written from now on stay in the kernel's buffer.
  void Stall() { stalled_ = true; }
  // Ends the relay and closes the masters: the ports under test see a hang-up.
  void Stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    thread_.join();
    for (auto& p : ptys_) p->CloseMaster();
    close(wake_);
  }

 private:
  int Master(std::size_t i) const { return ptys_[i]->master(); }
  std::size_t Peer(std::size_t i) const { return ptys_.size() == 1 ? 0 : 1 - i; }

  void Run() {
    std::vector<std::uint8_t> out[2];
    while (true) {
      std::vector<pollfd> polls{{wake_, POLLIN, 0}};
      for (std::size_t i = 0; i < ptys_.size(); ++i) {
        // Read only once what was read before is passed on: the order stays simple.
        short events = !stalled_ && out[Peer(i)].empty() ? POLLIN : 0;
        if (!out[i].empty()) events |= POLLOUT;
        polls.push_back({Master(i), events, 0});
      }
      if (poll(polls.data(), polls.size(), 1000) < 0) continue;
      if (polls[0].revents & POLLIN) return;
      // A master reports a hang-up until a port opens its slave: wait a little.
      bool hungUp = false;
      for (std::size_t i = 1; i < polls.size(); ++i) hungUp |= (polls[i].revents & POLLHUP) != 0;
      if (hungUp) poll(nullptr, 0, 2);
      for (std::size_t i = 0; i < ptys_.size(); ++i) {
        const std::size_t to = Peer(i);
        if ((polls[1 + i].revents & POLLIN) && out[to].empty()) {
          std::uint8_t buffer[4096];
          const ssize_t n = read(Master(i), buffer, sizeof buffer);
          for (ssize_t k = 0; k < n; ++k) Pass(i, buffer[k], out[to]);
        }
        if ((polls[1 + i].revents & POLLOUT) && !out[i].empty()) {
          const ssize_t n = write(Master(i), out[i].data(), out[i].size());
          if (n > 0) out[i].erase(out[i].begin(), out[i].begin() + n);
        }
      }
    }
  }

  // Only the first pty's stream is damaged.
  void Pass(std::size_t from, std::uint8_t byte, std::vector<std::uint8_t>& out) {
    if (from != 0) {
      out.push_back(byte);
      return;
    }
    const auto fault = faults_.find(offset_++);
    if (fault == faults_.end()) {
      out.push_back(byte);
    } else if (fault->second == Fault::Flip) {
      out.push_back(static_cast<std::uint8_t>(~byte));
    } else if (fault->second == Fault::Add) {
      out.push_back(static_cast<std::uint8_t>(byte ^ 0x5A));
      out.push_back(byte);
    }
  }

  std::map<std::uint64_t, Fault> faults_;
  std::vector<std::unique_ptr<comm::testing::PtyPair>> ptys_;
  std::uint64_t offset_ = 0;
  std::atomic<bool> stalled_{false};
  int wake_ = eventfd(0, EFD_CLOEXEC);
  std::thread thread_;
};

}  // namespace porttest::testing
