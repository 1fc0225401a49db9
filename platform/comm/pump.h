// A device whose work is done by the threads that wait on it (there is no
// device thread): a waiter asks what to poll, sleeps in poll(), then pumps.
#pragma once

#include <poll.h>

#include <chrono>
#include <vector>

namespace comm::detail {

using Clock = std::chrono::steady_clock;

class Pumpable {
 public:
  virtual ~Pumpable() = default;
  // Lists `wakeFd` to be woken on any change, does the work that is due,
  // appends the descriptors to poll and lowers `deadline` to the device's
  // nearest time-out.
  virtual void PreparePoll(int wakeFd, std::vector<pollfd>& fds, Clock::time_point& deadline) = 0;
  // Unlists `wakeFd` and does whatever the device has to do now; `fds` holds
  // what poll reported (revents all 0 when the poll was skipped).
  virtual void FinishPoll(int wakeFd, const std::vector<pollfd>& fds) = 0;
};

}  // namespace comm::detail
