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
#include <mutex>
#include <vector>

namespace comm::detail {

using Clock = std::chrono::steady_clock;

class PumpList;

class Pumpable {
 public:
  virtual ~Pumpable() = default;
  // For the device's pumper, identified by its wake descriptor `wakeFd` (any
  // other caller is ignored): does the work that is due, appends the
  // descriptors to poll and lowers `deadline` to the device's nearest
  // time-out. Wakes itself (Wake on `wakeFd`) when it must not sleep.
  // Returns whether the device takes part in the poll: false when it needs
  // nothing polled and has no deadline, and so needs no FinishPoll either.
  virtual bool PreparePoll(int wakeFd, std::vector<pollfd>& fds, Clock::time_point& deadline) = 0;
  // Does whatever the device has to do now; `fds` holds what poll reported
  // (revents all 0 when the poll was skipped).
  virtual void FinishPoll(int wakeFd, const std::vector<pollfd>& fds) = 0;
  // The pumper owning `from` lets the device go: the service thread pumps it from now on.
  virtual void Detach(const PumpList& from) = 0;
};

// The devices one thread pumps. A device is in exactly one list, its
// pumper's, from its start until its handle closes; closing takes it out
// under the list's lock and wakes nobody, so the list holds no closed device
// whoever pumps it. Locks nest device -> list; the list calls no device
// under its lock.
class PumpList {
 public:
  explicit PumpList(int wakeFd) : wakeFd_(wakeFd) {}
  PumpList(const PumpList&) = delete;
  PumpList& operator=(const PumpList&) = delete;

  // The descriptor that wakes the thread pumping this list.
  int WakeFd() const { return wakeFd_; }
  void Add(std::shared_ptr<Pumpable> device);
  void Remove(const Pumpable* device);
  // A copy of the devices, into `out`.
  void CopyTo(std::vector<std::shared_ptr<Pumpable>>& out) const;
  bool Empty() const;

 private:
  const int wakeFd_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Pumpable>> devices_;
};

// One round of the pumper of `list`: prepares its devices, sleeps in poll on
// them, on the list's wake descriptor (the caller's own) and until
// `deadline` unless woken already, then finishes them. Only the devices that
// take part in the poll are held through the sleep: closing any other one
// frees it at once without waking the round.
void PumpRound(const PumpList& list, Clock::time_point deadline);

// The devices the calling thread pumps (AttachCommPumper), pumped whenever it
// waits. A thread that ends hands them back to the service thread.
PumpList& ThreadPumped();

}  // namespace comm::detail
