// What a transport told its device from the transport's own thread since the
// device last pumped: readiness, line events and a loss. One atomic word, so
// that a transport posts each with one operation and a pump takes them all
// at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "comm/comm.h"

namespace comm::detail {

class TransportSignals {
 public:
  struct Taken {
    unsigned ready = 0;   // kPoll* bits of the device
    DWORD lineEvents = 0;  // EV_CTS | EV_DSR | EV_RLSD | EV_RING
    bool lost = false;
  };

  void PostReady(unsigned pollBits) { word_.fetch_or(std::uint64_t{pollBits} << kReadyShift); }
  void PostLineEvents(DWORD evBits) { word_.fetch_or(evBits); }
  void PostLost() { word_.fetch_or(kLost); }

  // Whether any of `pollBits` was posted since the last Take().
  bool ReadyPosted(unsigned pollBits) const { return (word_.load() >> kReadyShift) & pollBits; }
  // Line changes from before an event mask are no events of it.
  void DropLineEvents() { word_.fetch_and(~kLineEvents); }
  Taken Take() {
    const std::uint64_t word = word_.exchange(0);
    return Taken{static_cast<unsigned>((word & ~kLost) >> kReadyShift), static_cast<DWORD>(word & kLineEvents),
                 (word & kLost) != 0};
  }

 private:
  static constexpr int kReadyShift = 32;
  static constexpr std::uint64_t kLineEvents = 0xFFFF'FFFF;
  static constexpr std::uint64_t kLost = std::uint64_t{1} << 63;

  std::atomic<std::uint64_t> word_{0};
};

}  // namespace comm::detail
