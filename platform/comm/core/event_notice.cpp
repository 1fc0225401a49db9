/*
 * Nests an eventfd and, on demand, the driver's input in one epoll descriptor, so that polling a
 * duplicate reports either source.
 */
#include "comm/core/event_notice.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include "toolkit/wake_fd.h"

namespace comm::detail {

std::unique_ptr<EventNotice> EventNotice::Open(int inputFd) {
  const int epollFd = epoll_create1(EPOLL_CLOEXEC);
  const int eventFd = toolkit::OpenWakeFd();
  epoll_event watch{};
  watch.events = EPOLLIN;
  if (epollFd < 0 || eventFd < 0 || epoll_ctl(epollFd, EPOLL_CTL_ADD, eventFd, &watch) != 0) {
    if (epollFd >= 0) close(epollFd);
    if (eventFd >= 0) close(eventFd);
    return nullptr;
  }
  return std::unique_ptr<EventNotice>(new EventNotice(epollFd, eventFd, inputFd));
}

EventNotice::~EventNotice() {
  close(epoll_);
  close(event_);
}

// The duplicate shares the epoll set, so later WatchInput changes show through it too.
int EventNotice::Duplicate() const { return fcntl(epoll_, F_DUPFD_CLOEXEC, 0); }

void EventNotice::Raised() {
  // Repeated raises cost a single write until Taken() resets the flag.
  if (raised_) return;
  raised_ = true;
  toolkit::SignalWakeFd(event_);
}

void EventNotice::Taken() {
  if (!raised_) return;
  raised_ = false;
  toolkit::ClearWakeFd(event_);
}

void EventNotice::WatchInput(bool on) {
  if (on == watchingInput_ || input_ < 0) return;
  epoll_event watch{};
  watch.events = EPOLLIN;
  // The flag follows only a successful change, so a failed one is tried again on the next call.
  if (epoll_ctl(epoll_, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, input_, &watch) == 0) watchingInput_ = on;
}

}  // namespace comm::detail
