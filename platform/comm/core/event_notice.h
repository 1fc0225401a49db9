// What tells a port's owner, without a thread between, that the device has
// events to take while no wait is pending: one epoll descriptor over the
// driver's input (a transport with a descriptor) and an eventfd that raised
// events write. Owned by the
// device and changed under its lock; the owner polls a duplicate of it.
#pragma once

#include <memory>

namespace comm::detail {

class EventNotice {
 public:
  // Null when the system refuses the descriptors. `inputFd` -1: events only.
  static std::unique_ptr<EventNotice> Open(int inputFd);
  ~EventNotice();
  EventNotice(const EventNotice&) = delete;
  EventNotice& operator=(const EventNotice&) = delete;

  // A new descriptor of the notice for the owner, who closes it; -1 on failure.
  int Duplicate() const;
  // An event was raised: the descriptor turns readable until Taken().
  void Raised();
  // The owner took the events.
  void Taken();
  // Whether the driver's input makes the descriptor readable: only while it
  // can be taken in, so that a full queue or a lost device wakes nobody.
  void WatchInput(bool on);

 private:
  EventNotice(int epollFd, int eventFd, int inputFd) : epoll_(epollFd), event_(eventFd), input_(inputFd) {}

  const int epoll_, event_, input_;
  bool raised_ = false;
  bool watchingInput_ = false;
};

}  // namespace comm::detail
