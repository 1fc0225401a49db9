#include "comm/core/event_notice.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace comm::detail {

std::unique_ptr<EventNotice> EventNotice::Open(int inputFd) {
  const int epollFd = epoll_create1(EPOLL_CLOEXEC);
  const int eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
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

int EventNotice::Duplicate() const { return fcntl(epoll_, F_DUPFD_CLOEXEC, 0); }

void EventNotice::Raised() {
  if (raised_) return;
  raised_ = true;
  const std::uint64_t one = 1;
  while (write(event_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void EventNotice::Taken() {
  if (!raised_) return;
  raised_ = false;
  std::uint64_t count;
  while (read(event_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

void EventNotice::WatchInput(bool on) {
  if (on == watchingInput_) return;
  epoll_event watch{};
  watch.events = EPOLLIN;
  if (epoll_ctl(epoll_, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, input_, &watch) == 0) watchingInput_ = on;
}

}  // namespace comm::detail
