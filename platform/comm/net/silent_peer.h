// A peer that vanishes without closing (power lost, a cable pulled, packets
// dropped on the way) found by the kernel alone: TCP keepalive probes a
// connection that has been quiet for a while, and a user timeout ends one
// whose data goes unacknowledged. Either way the socket then fails with
// ETIMEDOUT, which the pumper's next read meets (poll says POLLERR) and
// reports as the device's loss. No timer of ours: an idle port still wakes
// nobody, and a peer that answers the probes is never disturbed.
#pragma once

#include <chrono>

namespace comm::detail {

struct SilenceBounds {
  std::chrono::seconds idle{10};     // quiet time before the first probe
  std::chrono::seconds interval{5};  // between probes
  int probes = 3;                    // unanswered, they end the connection

  // How long after the peer's last word (or the first write it leaves
  // unacknowledged) the connection ends, the kernel's timer slack aside.
  std::chrono::seconds Bound() const { return idle + probes * interval; }
};

// Sets the keepalive and the user timeout on the connected socket `fd`.
// False with `err` where the system refuses one of them.
bool WatchForSilence(int fd, const SilenceBounds& bounds, int& err);

}  // namespace comm::detail
