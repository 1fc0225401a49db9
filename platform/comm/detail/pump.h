// Who does a device's work. Every open device has exactly one pumper, the
// thread that polls its descriptor, drains its input, feeds its output,
// watches its deadlines and raises its events: a thread that took the device
// with AttachCommPumper (the port's event thread), pumping it whenever it
// waits, or else the layer's service thread (service_thread.h). Other threads
// only do what completes at once under the device lock and then wait on
// completion events. See README.md.
#pragma once

#include <poll.h>

#include <chrono>
#include <memory>
#include <vector>

namespace comm::detail {

using Clock = std::chrono::steady_clock;

class Pumpable {
 public:
  virtual ~Pumpable() = default;
  // For the device's pumper, identified by its wake descriptor `wakeFd` (any
  // other caller is ignored): does the work that is due, appends the
  // descriptors to poll and lowers `deadline` to the device's nearest
  // time-out. Wakes itself (Wake on `wakeFd`) when it must not sleep.
  virtual void PreparePoll(int wakeFd, std::vector<pollfd>& fds, Clock::time_point& deadline) = 0;
  // Does whatever the device has to do now; `fds` holds what poll reported
  // (revents all 0 when the poll was skipped).
  virtual void FinishPoll(int wakeFd, const std::vector<pollfd>& fds) = 0;
  // False once the device is closed: its pumper lets it go.
  virtual bool Open() const = 0;
  // The pumper `wakeFd` lets the device go: the service thread pumps it from now on.
  virtual void Detach(int wakeFd) = 0;
};

// One round of a pumper: prepares `devices`, sleeps in poll on them, on
// `wakeFd` (the caller's own) and until `deadline` unless woken already, then
// finishes them.
void PumpRound(int wakeFd, const std::vector<std::shared_ptr<Pumpable>>& devices, Clock::time_point deadline);

// The devices the calling thread pumps while it waits (AttachCommPumper).
// A thread that ends hands them back to the service thread.
std::vector<std::shared_ptr<Pumpable>>& ThreadPumped();

}  // namespace comm::detail
